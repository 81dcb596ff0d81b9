// Sprite sheets and lone images of particle textures: the roads through make-sheet, sheet, source image and old
// texture, missing frames, texture descriptors, and names that would leave their folder.
#include "materialtestenv.h"

#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/particlematerials.h>

#include <cstring>

using namespace materialtest;

namespace
{
// Appends the four bytes exactly as they lie in memory, so the byte order is that of the machine
// running the test.
void PutInt(std::string& out, int32 value)
{
	char bytes[4];
	std::memcpy(bytes, &value, 4);
	// The explicit length matters: small numbers hold zero bytes, and an append without a length
	// would stop at the first one. For the value 1 on a little-endian machine, only one byte out
	// of four would arrive.
	out.append(bytes, 4);
}
void PutFloat(std::string& out, float value)
{
	char bytes[4];
	std::memcpy(bytes, &value, 4);
	out.append(bytes, 4);
}

// One frame as a test spells it out. SheetBytes writes these five floats and pads them with twelve
// more, so a frame takes 17 floats, or 68 bytes.
struct SheetFrameSpec_t
{
	float m_flDuration;
	// Two corners as fractions of the image, in the order x, y, x, y. The sheet road turns them
	// into pixels, so the expected numbers depend on the size of the image placed beside the
	// sheet.
	float m_Rect[4];
};
struct SheetSequenceSpec_t
{
	int32 m_nNumber;
	// The tests use two values: 0 gives a "loop" line in the written make-sheet, and 1 leaves that
	// line out.
	int32 m_nFlags;
	std::vector<SheetFrameSpec_t> m_Frames;
};

// A compiled sheet: the first rectangle of each frame as given, the other three unused (zeros).
std::string SheetBytes(const std::vector<SheetSequenceSpec_t>& sequences, int32 version = 1)
{
	// The layout is version and sequence count, then for each sequence its number, flags, frame
	// count and one float, followed by its frames. A sheet with one sequence of one frame is 8 +
	// 16 + 68 = 92 bytes. The counts come from the vectors, so they agree with what follows; only
	// the version can be set to a value that the reader refuses.
	std::string out;
	PutInt(out, version);
	PutInt(out, static_cast<int32>(sequences.size()));
	for (const SheetSequenceSpec_t& sequence : sequences)
	{
		PutInt(out, sequence.m_nNumber);
		PutInt(out, sequence.m_nFlags);
		PutInt(out, static_cast<int32>(sequence.m_Frames.size()));
		// This float sits between the frame count and the first frame. Leaving it out would shift
		// every later field by four bytes.
		PutFloat(out, 0.0f);
		for (const SheetFrameSpec_t& frame : sequence.m_Frames)
		{
			PutFloat(out, frame.m_flDuration);
			for (float value : frame.m_Rect)
				PutFloat(out, value);
			// Three more rectangles of four floats complete the four that a frame holds.
			for (int i = 0; i < 12; ++i)
				PutFloat(out, 0.0f);
		}
	}
	return out;
}

// Stops inside the braces of the input texture, right after its name, so that the file name line
// can follow. The descriptors are compared byte for byte: the tabs and the blank after
// "element_array" count as much as the words.
const char* const kDescriptorHead = "<!-- dmx encoding keyvalues2_noids 1 format ztex 1 -->\n"
                                    "\"CDmeZtex\"\n"
                                    "{\n"
                                    "\t\"m_inputTextureArray\" \"element_array\" \n"
                                    "\t[\n"
                                    "\t\t\"CDmeInputTexture\"\n"
                                    "\t\t{\n"
                                    "\t\t\t\"m_name\" \"string\" \"0\"\n";
// Starts after the optional reduce line and closes the outermost brace that kDescriptorHead
// opened. A change to the composed descriptor has to be repeated in these pieces, or the tests
// that compare a .ztex fail together.
const char* const kDescriptorTail = "\t\"m_textureOutputChannelArray\" \"element_array\" \n"
                                    "\t[\n"
                                    "\t\t\"CDmeTextureOutputChannel\"\n"
                                    "\t\t{\n"
                                    "\t\t\t\"m_inputTextureArray\" \"string_array\" \n"
                                    "\t\t\t[\n"
                                    "\t\t\t\t\"0\"\n"
                                    "\t\t\t]\n"
                                    "\t\t\t\"m_srcChannels\" \"string\" \"rgba\"\n"
                                    "\t\t\t\"m_dstChannels\" \"string\" \"rgba\"\n"
                                    "\t\t\t\"m_mipAlgorithm\" \"CDmeImageProcessor\"\n"
                                    "\t\t\t{\n"
                                    "\t\t\t\t\"m_algorithm\" \"string\" \"Box\"\n"
                                    "\t\t\t\t\"m_stringArg\" \"string\" \"\"\n"
                                    "\t\t\t\t\"m_vFloat4Arg\" \"vector4\" \"0 0 0 0\"\n"
                                    "\t\t\t}\n"
                                    "\t\t\t\"m_outputColorSpace\" \"string\" \"srgb\"\n"
                                    "\t\t}\n"
                                    "\t]\n"
                                    "}\n";

// Builds the whole descriptor from the fixed head and tail, with two parts that vary. reduceLine
// is put in as it stands, so it must bring its own leading tab and line end, or be empty when no
// reduction is set.
std::string ExpectedDescriptor(const std::string& fileName, const std::string& reduceLine)
{
	// The head is turned into a std::string first because two plain character pointers cannot be
	// joined with +.
	return std::string(kDescriptorHead) + "\t\t\t\"m_fileName\" \"string\" \"" + fileName +
	       "\"\n"
	       "\t\t\t\"m_colorSpace\" \"string\" \"srgb\"\n"
	       "\t\t\t\"m_typeString\" \"string\" \"2D\"\n"
	       "\t\t}\n"
	       "\t]\n"
	       "\t\"m_outputTypeString\" \"string\" \"2D\"\n"
	       "\t\"m_outputFormat\" \"string\" \"DXT5\"\n" +
	       reduceLine + kDescriptorTail;
}

// Fixture for the tests that import into a scratch tree. Import drives the whole choice of road
// from a texture name, while some tests call ImportMksSheet, ImportLoneImage or
// CheckSheetSourceFiles directly to pin down one step. Warned and AllWarnings read the list of
// warnings that the import library keeps.
class ParticleSheetTest : public MaterialTest
{
protected:
	void SetUp() override
	{
		MaterialTest::SetUp();
		// Sets the root again for each test, so a test that moves it, as the depot and root tests
		// do, does not pass its own root on to the next test of this fixture.
		SetParticleExportRoot(P("new/content").c_str());
	}

	// Runs the texture road and returns the parameter it set ("<absent>" when none).
	bool Import(const char* texture, std::string& parameter)
	{
		// A fresh, empty tree for each call: a parameter found afterwards can only come from this
		// import.
		TreeHolder material(new KeyValues("sprite"));
		const bool imported = ImportSheetTexture(texture, material.Get(), "$basetexture");
		// Written on failure too, so a string reused across calls does not keep the result of an
		// earlier import. The default value tells a parameter that was not set from one that was
		// set to an empty text.
		parameter = material->GetString("$basetexture", "<absent>");
		return imported;
	}

	// Compares the whole message, including its line end. A text that is only part of a warning
	// does not match; use AllWarnings with find for that.
	bool Warned(const std::string& text) const
	{
		for (const std::string& warning : GetParticleImportWarnings())
			if (warning == text)
				return true;
		return false;
	}
	// Joins the messages without a separator, since they bring their own line ends. Mostly printed
	// when a check fails, to show what the import said instead.
	std::string AllWarnings() const
	{
		std::string all;
		for (const std::string& warning : GetParticleImportWarnings())
			all += warning;
		return all;
	}
};
} // namespace

TEST_F(ParticleSheetTest, DescriptorTextNamesTheInputAndReduceOnlyWhenSet)
{
	EXPECT_EQ(ComposeTextureDescriptorText("materials/fx/spark.mks", 0),
	          ExpectedDescriptor("materials/fx/spark.mks", ""));
	// A reduction of 2 adds one line between the output format and the output channels; the 0
	// above adds none, not a line with the value 0.
	EXPECT_EQ(ComposeTextureDescriptorText("materials/fx/spark.tga", 2),
	          ExpectedDescriptor("materials/fx/spark.tga", "\t\"m_nOutputDimensionReduce\" \"int\" \"2\"\n"));
}

// Each case is a small text with the frames expected from it. A frame counts only with the
// lower-case word "frame", a name and a number: "noduration.tga" and "bad.tga x" are dropped,
// while -3 passes because its range is not checked. Leading blanks, a carriage return and a
// missing last line end do no harm.
TEST_F(ParticleSheetTest, MakeSheetFrameLines)
{
	struct Case_t
	{
		const char* m_pText;
		std::vector<std::string> m_Frames;
	} cases[] = {
	    {"sequence 0\nloop\nframe a.tga 1\nframe b.tga 2\n", {"a.tga", "b.tga"}},
	    {"  \tframe indented.tga 1\n", {"indented.tga"}},
	    {"// frame commented.tga 1\nframe kept.tga 1", {"kept.tga"}},
	    {"frame noduration.tga\nframe bad.tga x\nframe neg.tga -3\n", {"neg.tga"}},
	    {"Frame upper.tga 1\nframes x.tga 1\nframe\n", {}},
	    {"frame crlf.tga 1\r\n", {"crlf.tga"}},
	};
	for (const Case_t& c : cases)
	{
		std::vector<std::string> frames;
		// The length is handed over without the closing zero, so the reader has to stop at the
		// count.
		ReadMakeSheetFrames(c.m_pText, static_cast<int>(std::strlen(c.m_pText)), frames);
		EXPECT_EQ(frames, c.m_Frames) << c.m_pText;
	}
	// A line is read 1,023 characters at a time: a longer line's tail is a line of its own.
	const std::string longLine = "frame " + std::string(1017, 'x') + "frame tail.tga 1\n";
	// "frame " and 1,017 letters make exactly 1,023 characters, so the second "frame" begins the
	// next read. The first piece has no duration and gives no frame, which leaves tail.tga alone.
	// One letter more or less in the filler would move the cut and test something else.
	std::vector<std::string> frames;
	ReadMakeSheetFrames(longLine.c_str(), static_cast<int>(longLine.size()), frames);
	EXPECT_EQ(frames, std::vector<std::string>{"tail.tga"});
}

// The full make-sheet road on its good path. The texture name and one frame name have capitals;
// the copied files get lower-case names, but the make-sheet itself is copied unchanged and still
// says "Spark01.tga".
TEST_F(ParticleSheetTest, MakeSheetRoadCopiesFramesSheetAndWritesDescriptor)
{
	const std::string frame1 = TgaBytes(2, 2, Checker());
	const std::string frame2 = TgaBytes(2, 2, Solid(2, 2, 1, 2, 3, 4));
	const std::string mks = "sequence 0\nloop\nframe Spark01.tga 1\nframe spark02.tga 1\n";
	OldContentFile("materialsrc/effects/spark.mks", mks);
	OldContentFile("materialsrc/effects/Spark01.tga", frame1);
	OldContentFile("materialsrc/effects/spark02.tga", frame2);
	OldContentFile("materialsrc/effects/spark.txt", "reduce 1\nreduce 2\n");
	OldContentFile("materialsrc/effects/spark.tga", TgaBytes(2, 2, Checker())); // a sheet takes precedence

	std::string parameter;
	ASSERT_TRUE(Import("Effects/Spark", parameter)) << AllWarnings();
	EXPECT_EQ(parameter, "materials/effects/spark.mks");
	EXPECT_EQ(ReadNewContent("materials/effects/spark01.tga"), frame1);
	EXPECT_EQ(ReadNewContent("materials/effects/spark02.tga"), frame2);
	EXPECT_EQ(ReadNewContent("materials/effects/spark.mks"), mks);
	// The last "reduce" of the settings beside the make-sheet counts.
	EXPECT_EQ(ReadNewContent("materials/effects/spark.ztex"),
	          ExpectedDescriptor("materials/effects/spark.mks", "\t\"m_nOutputDimensionReduce\" \"int\" \"2\"\n"));
	// The lone image of the same name must stay behind: had its road run as well, this copy would
	// exist and the descriptor could name the image instead of the make-sheet.
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/effects/spark.tga")));
	EXPECT_TRUE(GetSpriteSheetCache().Contains("materialsrc/effects/spark.mks", true));
	EXPECT_TRUE(GetParticleImportWarnings().empty()) << AllWarnings();
}

// Marks the make-sheet as done before the import. The import still succeeds and sets the
// parameter, but copies neither the frame nor the make-sheet. Only the descriptor is written
// again.
TEST_F(ParticleSheetTest, CachedMakeSheetIsNotCopiedAgainButItsDescriptorIs)
{
	OldContentFile("materialsrc/effects/spark.mks", "frame a.tga 1\n");
	OldContentFile("materialsrc/effects/a.tga", TgaBytes(2, 2, Checker()));
	GetSpriteSheetCache().AddFile("materialsrc/effects/spark.mks");
	std::string parameter;
	ASSERT_TRUE(Import("effects/spark", parameter));
	EXPECT_EQ(parameter, "materials/effects/spark.mks");
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/effects/a.tga")));
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/effects/spark.mks")));
	EXPECT_EQ(ReadNewContent("materials/effects/spark.ztex"), ExpectedDescriptor("materials/effects/spark.mks", ""));
}

// Frames one and two are missing before any image has been found, so both must wait for three.tga.
// All three outputs then hold the same bytes, and the make-sheet can keep its names.
TEST_F(ParticleSheetTest, MissingLeadingFramesTakeTheFirstFoundFrame)
{
	const std::string third = TgaBytes(2, 2, Checker());
	OldContentFile("materialsrc/fx/smoke.mks", "frame one.tga 1\nframe two.tga 1\nframe three.tga 1\n");
	OldContentFile("materialsrc/fx/three.tga", third);
	const std::string mks = P("old/content/materialsrc/fx/smoke.mks");
	const std::string newMks = NewContent("materials/fx/smoke.mks");
	ASSERT_TRUE(ImportMksSheet(mks.c_str(), newMks.c_str(), "materialsrc/fx/smoke.mks", "materials/fx/smoke.mks"));
	for (const char* name : {"one", "two", "three"})
		EXPECT_EQ(ReadNewContent(std::string("materials/fx/") + name + ".tga"), third) << name;
	const std::string found = P("old/content/materialsrc/fx/three.tga");
	EXPECT_TRUE(Warned("WARNING: Missing file specified in MKS: one.tga = 'materialsrc/fx/one.tga'\n"))
	    << AllWarnings();
	EXPECT_TRUE(Warned("Handling missing file: one.tga using last frame " + found + " as this file\n"))
	    << AllWarnings();
	EXPECT_TRUE(Warned("Handling missing file: two.tga using last frame " + found + " as this file\n"))
	    << AllWarnings();
	// The two substitutions have their own wording. "last frame" is used for gaps before the first
	// image found, "prev frame" for gaps after one, so the second must not appear here.
	EXPECT_EQ(AllWarnings().find("using prev frame"), std::string::npos) << AllWarnings();
}

// The counterpart to a gap at the start: when two.tga is missing, one.tga has already been found
// and is copied in its place. This message names the missing frame by its path below the old tree,
// not by its bare name.
TEST_F(ParticleSheetTest, MissingLaterFrameTakesThePreviousFrame)
{
	const std::string first = TgaBytes(2, 2, Checker());
	OldContentFile("materialsrc/fx/smoke.mks", "frame one.tga 1\nframe two.tga 1\n");
	OldContentFile("materialsrc/fx/one.tga", first);
	const std::string mks = P("old/content/materialsrc/fx/smoke.mks");
	const std::string newMks = NewContent("materials/fx/smoke.mks");
	ASSERT_TRUE(ImportMksSheet(mks.c_str(), newMks.c_str(), "materialsrc/fx/smoke.mks", "materials/fx/smoke.mks"));
	EXPECT_EQ(ReadNewContent("materials/fx/two.tga"), first);
	EXPECT_TRUE(Warned("Handling missing file: materialsrc/fx/two.tga using prev frame " +
	                   P("old/content/materialsrc/fx/one.tga") + " as this file\n"))
	    << AllWarnings();
}

// With no image found there is nothing to stand in for the missing frame. The import fails, writes
// no make-sheet and does not enter it in the cache, so a later use of the same sheet is not taken
// for one already imported.
TEST_F(ParticleSheetTest, MakeSheetWithoutAnyFrameFails)
{
	OldContentFile("materialsrc/fx/smoke.mks", "frame one.tga 1\n");
	const std::string mks = P("old/content/materialsrc/fx/smoke.mks");
	const std::string newMks = NewContent("materials/fx/smoke.mks");
	EXPECT_FALSE(ImportMksSheet(mks.c_str(), newMks.c_str(), "materialsrc/fx/smoke.mks", "materials/fx/smoke.mks"));
	EXPECT_TRUE(Warned("WARNING: No frames were imported for sheet " + mks + ". Skipping.\n")) << AllWarnings();
	EXPECT_FALSE(implibtest::PathExists(newMks));
	EXPECT_FALSE(GetSpriteSheetCache().Contains("materialsrc/fx/smoke.mks", true));
}

TEST_F(ParticleSheetTest, FrameNamesStayBelowTheirRoots)
{
	const std::string shared = TgaBytes(2, 2, Checker());
	OldContentFile("materialsrc/shared/glow.tga", shared);
	// Four steps up from old/content/materialsrc/fx lead to the scratch root, so the second frame
	// name points at a file that really exists. Without it, a refusal could not be told from a
	// file that was merely missing.
	MakeFile("outside.tga", TgaBytes(2, 2, Solid(2, 2, 9, 9, 9, 9)));
	OldContentFile("materialsrc/fx/smoke.mks",
	               "frame ../shared/glow.tga 1\nframe ../../../../outside.tga 1\nframe /tmp/abs.tga 1\n");
	const std::string mks = P("old/content/materialsrc/fx/smoke.mks");
	const std::string newMks = NewContent("materials/fx/smoke.mks");
	// Refused frames do not fail the sheet as long as another frame was imported, here glow.tga.
	ASSERT_TRUE(ImportMksSheet(mks.c_str(), newMks.c_str(), "materialsrc/fx/smoke.mks", "materials/fx/smoke.mks"));
	// A ".." that stays inside is followed, with the warning; the dot segments are gone from the output.
	EXPECT_EQ(ReadNewContent("materials/shared/glow.tga"), shared);
	EXPECT_TRUE(Warned("WARNING: Relative frame path ../shared/glow.tga found in MKS: " + mks +
	                   ". May want to fix in quarn 1. Handling for import to quarn 2.\n"))
	    << AllWarnings();
	// Climbing or absolute names are refused: nothing read from or written next to the scratch root.
	EXPECT_TRUE(Warned("WARNING: Refusing frame path ../../../../outside.tga in MKS " + mks +
	                   ": it leaves the content tree.\n"))
	    << AllWarnings();
	EXPECT_TRUE(Warned("WARNING: Refusing frame path /tmp/abs.tga in MKS " + mks + ": it leaves the content tree.\n"))
	    << AllWarnings();
	EXPECT_FALSE(implibtest::PathExists(P("new/outside.tga")));
	EXPECT_FALSE(implibtest::PathExists(P("outside_copy.tga")));
	// Four steps up from new/content/materials/fx reach this same file. Had a copy followed the
	// name on the output side, for instance glow.tga standing in for the frame, the bytes would no
	// longer be the solid 9s.
	EXPECT_EQ(implibtest::ReadAllText(P("outside.tga")), TgaBytes(2, 2, Solid(2, 2, 9, 9, 9, 9)));
}

// Frame and texture names from old files reach messages with their control characters escaped, never as the raw
// bytes that would move the cursor or retitle the terminal of whoever reads the import's output.
TEST_F(ParticleSheetTest, NamesInWarningsShowControlCharactersEscaped)
{
	// A hexadecimal escape in a C++ literal takes in all hexadecimal digits that follow. Here "["
	// and "." end it; a name starting with a letter from a to f or a digit right after the escape
	// would change the character.
	OldContentFile("materialsrc/fx/odd.mks",
	               "frame \x1b[2Jgone.tga 1\nframe ../../../\x1b]0;t\x07.tga 1\nframe kept.tga 1\n");
	OldContentFile("materialsrc/fx/kept.tga", TgaBytes(2, 2, Checker()));
	std::string parameter;
	ASSERT_TRUE(Import("fx/odd", parameter)) << AllWarnings();
	EXPECT_TRUE(
	    Warned("WARNING: Missing file specified in MKS: \\x1b[2Jgone.tga = 'materialsrc/fx/\\x1b[2Jgone.tga'\n"))
	    << AllWarnings();
	EXPECT_TRUE(Warned("Handling missing file: \\x1b[2Jgone.tga using last frame " +
	                   P("old/content/materialsrc/fx/kept.tga") + " as this file\n"))
	    << AllWarnings();
	EXPECT_TRUE(Warned("WARNING: Refusing frame path ../../../\\x1b]0;t\\x07.tga in MKS " +
	                   P("old/content/materialsrc/fx/odd.mks") + ": it leaves the content tree.\n"))
	    << AllWarnings();
	ClearParticleImportWarnings();
	EXPECT_FALSE(Import("../\x1b[2J", parameter));
	EXPECT_TRUE(Warned("WARNING: Refusing texture path '../\\x1b[2J': it leaves the materials folder.\n"))
	    << AllWarnings();
	ClearParticleImportWarnings();
	EXPECT_FALSE(Import("fx/\x1b[2J", parameter));
	// This message shows the lower-cased name, hence "2j", while the refusal above repeats the
	// name as it was given, with "2J".
	EXPECT_TRUE(Warned("WARNING: Could not find SHT, MKS, TGA, or PSD: 'fx/\\x1b[2j.mks'\n")) << AllWarnings();
}

// Covers a direct climb, an absolute name, and "fx/../../outside", where the first ".." only
// cancels "fx" and the second one leaves the folder. A refused name sets no parameter, and
// HasSheetSource must say no to it as well.
TEST_F(ParticleSheetTest, ClimbingTextureNameIsRefused)
{
	for (const char* name : {"../../outside", "fx/../../outside", "/tmp/outside"})
	{
		// Clears the list for each name, so the text printed on a failure belongs to that name
		// alone.
		ClearParticleImportWarnings();
		std::string parameter;
		EXPECT_FALSE(Import(name, parameter)) << name;
		EXPECT_EQ(parameter, "<absent>") << name;
		EXPECT_TRUE(Warned(std::string("WARNING: Refusing texture path '") + name +
		                   "': it leaves the materials folder.\n"))
		    << AllWarnings();
		EXPECT_FALSE(HasSheetSource(name)) << name;
	}
}

// With a compiled sheet and its image but no make-sheet, the import writes a make-sheet of its
// own. The parameter and the descriptor name that new .mks, not the .sht it came from.
TEST_F(ParticleSheetTest, SheetRoadWritesMakeSheetFromTheCompiledSheet)
{
	OldContentFile("materialsrc/fx/fire.sht", SheetBytes({{0, 0, {{0.5f, {0.5f, 0.25f, 1.0f, 1.0f}}}}}));
	OldContentFile("materialsrc/fx/fire.tga", TgaBytes(4, 2, Solid(4, 2, 5, 6, 7, 8)));
	std::string parameter;
	ASSERT_TRUE(Import("fx/fire", parameter)) << AllWarnings();
	EXPECT_EQ(parameter, "materials/fx/fire.mks");
	EXPECT_EQ(ReadNewContent("materials/fx/fire.tga"), TgaBytes(4, 2, Solid(4, 2, 5, 6, 7, 8)));
	// (0.5, 0.25, 1, 1) on a 4 x 2 image: 0.5*4-0.5, 0.25*2-0.5, 4-0.5, 2-0.5 truncated.
	EXPECT_EQ(ReadNewContent("materials/fx/fire.mks"),
	          "packmode flat\nsequence 0\nloop\nframe fire.tga(1,0,3,1) 0.500000 \n\n");
	EXPECT_EQ(ReadNewContent("materials/fx/fire.ztex"), ExpectedDescriptor("materials/fx/fire.mks", ""));
	// The cache holds the path of the old source, so the entry ends in .sht even though the file
	// written is an .mks.
	EXPECT_TRUE(GetSpriteSheetCache().Contains("materialsrc/fx/fire.sht", true));
}

// The make-sheet written from a compiled sheet names the image copied beside it, under the name the copy got: an old
// name with characters that new names do not keep would name no file.
TEST_F(ParticleSheetTest, SheetRoadMakeSheetNamesTheCopiedImage)
{
	struct Case_t
	{
		const char* m_pszTexture;
		const char* m_pszNewStem;
		const char* m_pszImageName;
	};
	// In the second case the capital becomes small, and the blank and both brackets each become an
	// underscore: "Fire (2)" turns into "fire__2_". The stems differ, so the two imports do not
	// meet in the cache or in the new tree.
	const Case_t cases[] = {
	    {"fx/fire", "materials/fx/fire", "fire.tga"},
	    {"fx/Fire (2)", "materials/fx/fire__2_", "fire__2_.tga"},
	};
	for (const Case_t& c : cases)
	{
		const std::string old = std::string("materialsrc/") + c.m_pszTexture;
		OldContentFile(old + ".sht", SheetBytes({{0, 0, {{0.5f, {0.5f, 0.25f, 1.0f, 1.0f}}}}}));
		OldContentFile(old + ".tga", TgaBytes(4, 2, Solid(4, 2, 5, 6, 7, 8)));
		std::string parameter;
		ASSERT_TRUE(Import(c.m_pszTexture, parameter)) << c.m_pszTexture << AllWarnings();
		const std::string stem = c.m_pszNewStem;
		EXPECT_EQ(parameter, stem + ".mks") << c.m_pszTexture;
		EXPECT_EQ(ReadNewContent(stem + ".tga"), TgaBytes(4, 2, Solid(4, 2, 5, 6, 7, 8))) << c.m_pszTexture;
		EXPECT_EQ(ReadNewContent(stem + ".mks"),
		          std::string("packmode flat\nsequence 0\nloop\nframe ") + c.m_pszImageName + "(1,0,3,1) 0.500000 \n\n")
		    << c.m_pszTexture;
	}
}

// The rectangles are fractions and need the size of an image to become pixels. Without one the
// road ends with a warning and the parameter stays unset.
TEST_F(ParticleSheetTest, SheetWithoutSourceImageFails)
{
	OldContentFile("materialsrc/fx/fire.sht", SheetBytes({{0, 0, {{1.0f, {0, 0, 1, 1}}}}}));
	std::string parameter;
	EXPECT_FALSE(Import("fx/fire", parameter));
	EXPECT_TRUE(Warned("WARNING: Could not find TGA or PSD for sheet file: '" +
	                   P("old/content/materialsrc/fx/fire.sht") + "'\n"))
	    << AllWarnings();
	EXPECT_EQ(parameter, "<absent>");
}

TEST_F(ParticleSheetTest, DamagedSheetLeavesNoMakeSheet)
{
	// The content is well formed except for the version, 2 instead of the default 1, so it is the
	// version that makes the read fail.
	OldContentFile("materialsrc/fx/fire.sht", SheetBytes({{0, 0, {{1.0f, {0, 0, 1, 1}}}}}, 2));
	OldContentFile("materialsrc/fx/fire.tga", TgaBytes(2, 2, Checker()));
	std::string parameter;
	EXPECT_FALSE(Import("fx/fire", parameter));
	EXPECT_TRUE(Warned("Error: failed to read SHT data from file \"" + P("old/content/materialsrc/fx/fire.sht") +
	                   "\"!\n"))
	    << AllWarnings();
	// The text is composed before the depot copy: a sheet that does not read never reaches the new tree.
	EXPECT_FALSE(implibtest::PathExists(NewContent("materials/fx/fire.mks")));
	// A failed sheet stays out of the cache, since an entry there stands for work that was done.
	EXPECT_FALSE(GetSpriteSheetCache().Contains("materialsrc/fx/fire.sht", true));
}

TEST_F(ParticleSheetTest, CompleteMakeSheetWinsOverTheSheet)
{
	// Text that cannot be read as a sheet: had the import touched it, there would be a warning,
	// and the last check of this test would fail.
	OldContentFile("materialsrc/fx/fire.sht", "not a sheet");
	OldContentFile("materialsrc/fx/fire.tga", TgaBytes(2, 2, Checker()));
	OldContentFile("materialsrc/fx/fire.mks", "frame f1.tga 1\n");
	OldContentFile("materialsrc/fx/f1.tga", TgaBytes(2, 2, Checker()));
	std::string parameter;
	ASSERT_TRUE(Import("fx/fire", parameter)) << AllWarnings();
	EXPECT_EQ(parameter, "materials/fx/fire.mks");
	EXPECT_EQ(ReadNewContent("materials/fx/fire.mks"), "frame f1.tga 1\n");
	EXPECT_TRUE(GetParticleImportWarnings().empty()) << AllWarnings();
}

// The make-sheet names a frame that is not there, so the import turns to the compiled sheet and
// writes its own text under the name fire.mks.
TEST_F(ParticleSheetTest, IncompleteMakeSheetFallsBackToTheSheet)
{
	OldContentFile("materialsrc/fx/fire.mks", "frame gone.tga 1\n");
	OldContentFile("materialsrc/fx/fire.sht", SheetBytes({{0, 1, {{1.0f, {0, 0, 1, 1}}}}}));
	OldContentFile("materialsrc/fx/fire.tga", TgaBytes(2, 2, Checker()));
	EXPECT_EQ(CheckSheetSourceFiles(P("old/content/materialsrc/fx/fire.mks").c_str(), "materialsrc/fx/fire.mks"), 2);
	std::string parameter;
	ASSERT_TRUE(Import("fx/fire", parameter)) << AllWarnings();
	// The full rectangle on a 2 x 2 image gives -0.5, -0.5, 1.5 and 1.5. Cutting the fraction
	// leads to 0, 0, 1, 1; rounding down would give -1 for the first two. The flag value 1 is why
	// "loop" is missing.
	EXPECT_EQ(ReadNewContent("materials/fx/fire.mks"), "packmode flat\nsequence 0\nframe fire.tga(0,0,1,1) 1.000000 \n\n");
}

TEST_F(ParticleSheetTest, LoneImageRoads)
{
	const std::string tga = TgaBytes(2, 2, Checker());
	OldContentFile("materialsrc/fx/plain.tga", tga);
	std::string parameter;
	ASSERT_TRUE(Import("fx/plain.ztf", parameter)) << AllWarnings();
	// On this road the parameter has no "materials/" in front, unlike the sheet roads and the road
	// through the old texture. The descriptor still names the image with that folder.
	EXPECT_EQ(parameter, "fx/plain.tga");
	EXPECT_EQ(ReadNewContent("materials/fx/plain.tga"), tga);
	EXPECT_EQ(ReadNewContent("materials/fx/plain.ztex"), ExpectedDescriptor("materials/fx/plain.tga", ""));

	std::string none;
	EXPECT_FALSE(Import("fx/nothing", none));
	EXPECT_TRUE(Warned("WARNING: Could not find SHT, MKS, TGA, or PSD: 'fx/nothing.mks'\n")) << AllWarnings();
}

// Names below the export root are lower-cased; the root keeps its letters, which name another folder on this
// platform: the copies and the descriptor go below the root as given, and no lower-cased twin of it is made.
TEST_F(ParticleSheetTest, ExportRootKeepsItsLetters)
{
	m_pScratch->MakeDir("New/Content");
	// Replaces the root set in SetUp. Both roads are then run, because the lone image and the
	// make-sheet each write copies and a descriptor of their own.
	SetParticleExportRoot(P("New/Content").c_str());
	const std::string tga = TgaBytes(2, 2, Checker());
	OldContentFile("materialsrc/fx/Plain.tga", tga);
	OldContentFile("materialsrc/fx/Sheet.mks", "frame Frame1.tga 1\n");
	OldContentFile("materialsrc/fx/Frame1.tga", tga);
	std::string parameter;
	ASSERT_TRUE(Import("fx/Plain.ztf", parameter)) << AllWarnings();
	ASSERT_TRUE(Import("fx/Sheet", parameter)) << AllWarnings();
	EXPECT_EQ(implibtest::ReadAllText(P("New/Content/materials/fx/plain.tga")), tga);
	EXPECT_EQ(implibtest::ReadAllText(P("New/Content/materials/fx/plain.ztex")),
	          ExpectedDescriptor("materials/fx/plain.tga", ""));
	EXPECT_EQ(implibtest::ReadAllText(P("New/Content/materials/fx/frame1.tga")), tga);
	EXPECT_TRUE(implibtest::PathExists(P("New/Content/materials/fx/sheet.mks")));
	EXPECT_TRUE(implibtest::PathExists(P("New/Content/materials/fx/sheet.ztex")));
	EXPECT_FALSE(implibtest::PathExists(P("new/content/materials")));
}

// An export root longer than the room kept for it is refused with a warning naming it: nothing is written, neither
// below it nor below the root its cut text would name.
TEST_F(ParticleSheetTest, ExportRootTooLongIsRefused)
{
	// 305 characters below the scratch root. They are split over two folders because common file
	// systems allow about 255 bytes for a single name.
	const std::string deep = "new/" + std::string(150, 'a') + "/" + std::string(150, 'b');
	m_pScratch->MakeDir(deep);
	SetParticleExportRoot(P(deep).c_str());
	// A refused root leaves the setting empty; the root from SetUp does not stay in force. The
	// import that follows must therefore fail and not fall back to new/content.
	EXPECT_STREQ(GetParticleExportRoot(), "");
	EXPECT_TRUE(AllWarnings().find("is longer than") != std::string::npos) << AllWarnings();
	OldContentFile("materialsrc/fx/plain.tga", TgaBytes(2, 2, Checker()));
	std::string parameter;
	EXPECT_FALSE(Import("fx/plain.ztf", parameter));
	EXPECT_FALSE(implibtest::PathExists(P(deep + "/materials")));
	// With an error code, a folder that cannot be opened gives an empty walk instead of an
	// exception.
	std::error_code ignored;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(P("new"), ignored))
		EXPECT_NE(entry.path().filename(), "plain.tga") << entry.path();
}

// Only the compiled texture exists, with no image or sheet source. The import makes an image from
// it and describes that image, and the parameter names it with "materials/" in front.
TEST_F(ParticleSheetTest, OldTextureRoadRebuildsTheSource)
{
	OldTexture("materials/fx/baked.ztf", "size 4 4\nformat RGBA8888\n");
	std::string parameter;
	ASSERT_TRUE(Import("fx/baked", parameter)) << AllWarnings();
	EXPECT_EQ(parameter, "materials/fx/baked.tga");
	EXPECT_TRUE(implibtest::PathExists(NewContent("materials/fx/baked.tga")));
	EXPECT_EQ(ReadNewContent("materials/fx/baked.ztex"), ExpectedDescriptor("materials/fx/baked.tga", ""));
}

// An image without its descriptor does not count as imported: the call must report failure, not
// just warn.
TEST_F(ParticleSheetTest, LoneImageFailsWhenItsDescriptorIsNotWritten)
{
	OldContentFile("materialsrc/fx/plain.tga", TgaBytes(2, 2, Checker()));
	MakeDir("new/content/materials/fx/plain.ztex"); // a folder where the descriptor belongs
	const std::string source = P("old/content/materialsrc/fx/plain.tga");
	EXPECT_FALSE(ImportLoneImage("tga", source.c_str(), "fx/plain.tga", true));
	EXPECT_TRUE(Warned("WARNING: Failed to write synthetic ztex (" + NewContent("materials/fx/plain.ztex") + ")!\n"))
	    << AllWarnings();
}

// The results seen here are 0 for no make-sheet, 1 for one whose frames are all there and 2 for
// one with a missing frame. A result of 2 is kept under the make-sheet's path, so files added
// later do not change the road chosen during the run.
TEST_F(ParticleSheetTest, BlacklistedOrIncompleteMakeSheetIsRememberedForTheRun)
{
	OldContentFile("materialsrc/fx/a.mks", "frame a1.tga 1\nframe a2.tga 1\n");
	OldContentFile("materialsrc/fx/a1.tga", TgaBytes(2, 2, Checker()));
	const std::string full = P("old/content/materialsrc/fx/a.mks");
	EXPECT_EQ(CheckSheetSourceFiles(full.c_str(), "materialsrc/fx/a.mks"), 2);
	// The frame appears later in the run: the answer stays what it was.
	OldContentFile("materialsrc/fx/a2.tga", TgaBytes(2, 2, Checker()));
	EXPECT_EQ(CheckSheetSourceFiles(full.c_str(), "materialsrc/fx/a.mks"), 2);
	EXPECT_EQ(CheckSheetSourceFiles(P("old/content/materialsrc/fx/none.mks").c_str(), "materialsrc/fx/none.mks"), 0);
	OldContentFile("materialsrc/fx/b.mks", "frame a1.tga 1\n");
	EXPECT_EQ(CheckSheetSourceFiles(P("old/content/materialsrc/fx/b.mks").c_str(), "materialsrc/fx/b.mks"), 1);
}

TEST_F(ParticleSheetTest, DescriptorIsOpenedForAddOnlyOnceWritten)
{
	IP4* client = UseLocalDepot("depot");
	// Ends the test here if there is no client, before the checks below use the pointer.
	ASSERT_NE(client, nullptr);
	// The export root has to lie inside the depot folder, or the client could not report an action
	// for the files written.
	SetParticleExportRoot(P("depot/new").c_str());
	OldContentFile("materialsrc/fx/plain.tga", TgaBytes(2, 2, Checker()));
	OldContentFile("materialsrc/fx/other.tga", TgaBytes(2, 2, Checker()));
	const std::string plain = P("old/content/materialsrc/fx/plain.tga");
	const std::string other = P("old/content/materialsrc/fx/other.tga");

	ASSERT_TRUE(ImportLoneImage("tga", plain.c_str(), "fx/plain.tga", false)) << AllWarnings();
	EXPECT_EQ(client->GetOpenedAction(P("depot/new/materials/fx/plain.ztex").c_str()), P4_ACTION_ADD);

	// A folder in the place of other.ztex makes the write fail. The client must then show no
	// action for that path, which means the add has to come after a successful write: opened
	// earlier, it would leave an add for a descriptor that was never written.
	MakeDir("depot/new/materials/fx/other.ztex");
	EXPECT_FALSE(ImportLoneImage("tga", other.c_str(), "fx/other.tga", false));
	EXPECT_EQ(client->GetOpenedAction(P("depot/new/materials/fx/other.ztex").c_str()), P4_ACTION_NONE);
}
