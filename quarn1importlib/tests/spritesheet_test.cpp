/*
 * Builds compiled sprite sheets byte by byte, has them parsed into sequence slots and compares the
 * make-sheet text composed from those slots. Damaged sheets must be refused with the result that
 * names their fault. The plain tests work in memory through the builder and a helper that joins
 * reading and composing, while the fixture at the end runs the whole conversion into a file. That
 * conversion also adds to a list of warnings shared by the process, so the fixture clears it
 * before and after each test.
 */
#include "implib_test_env.h"

#include <quarn1importlib/spritesheet.h>

#include <plinth0/utlbuffer.h>

#include <cstring>
#include <limits>

using namespace implibtest;

namespace
{
struct Rect_t
{
	// Left, top, right and bottom as fractions of the image, where 0 is the first pixel and 1 the
	// last.
	float m_Values[4];
};

// A compiled sheet built field by field, little-endian.
class CSheetBuilder
{
public:
	// The version always comes first, so even an empty builder holds four bytes. Code that wants
	// only a body cuts them off with substr(4).
	explicit CSheetBuilder(int version = 1) { Int(version); }
	CSheetBuilder& Int(int32_t value)
	{
		char bytes[4];
		// Copies the bytes in the order of the host, so the sheet is little-endian only where the
		// host is.
		std::memcpy(bytes, &value, 4);
		m_Bytes.append(bytes, 4);
		return *this;
	}
	CSheetBuilder& Float(float value)
	{
		// The bit pattern is passed on unchanged, so NaN and negative values reach the reader
		// exactly as given.
		int32_t bits;
		std::memcpy(&bits, &value, 4);
		return Int(bits);
	}
	// Writes a 16-byte sequence header. The frame count is only stated, not checked: the caller
	// adds that many Frame calls, or leaves them out on purpose to make a damaged sheet.
	CSheetBuilder& Sequence(int number, int flags, int frames)
	{
		return Int(number).Int(flags).Int(frames).Float(0.0f);
	}
	// A frame with four rectangles (unlisted ones are four zeros).
	CSheetBuilder& Frame(float time, std::initializer_list<Rect_t> rects)
	{
		// A frame always takes 4 + 4 * 16 = 68 bytes when at most four rectangles are given. More
		// than four would shift everything after them.
		Float(time);
		int written = 0;
		for (const Rect_t& rect : rects)
		{
			for (float value : rect.m_Values)
				Float(value);
			++written;
		}
		for (; written < 4; ++written)
			Float(0).Float(0).Float(0).Float(0);
		return *this;
	}
	const std::string& Bytes() const { return m_Bytes; }

private:
	std::string m_Bytes;
};

// The sheet (with its sequence count in front of the sequences) as make-sheet text for image.tga of 256 x 128.
std::string MakeSheetText(int sequenceCount, const CSheetBuilder& sequences, SheetReadResult_t* result = nullptr)
{
	CSheetBuilder sheet;
	sheet.Int(sequenceCount);
	// The body brings its own version, which is dropped here; the result is version, count,
	// sequences. Since the count is passed separately, it has to agree with the body.
	const std::string bytes = sheet.Bytes() + sequences.Bytes().substr(4);
	std::vector<SheetSequence_t> slots;
	const SheetReadResult_t read = ReadSheetData(bytes.data(), static_cast<int>(bytes.size()), slots);
	if (result)
		*result = read;
	// No composed text looks like this, so a sheet refused by mistake fails the comparison instead
	// of passing as empty.
	if (read != SHEET_READ_OK)
		return "<refused>";
	std::string text;
	ComposeMakeSheetText(slots, "image.tga", 256, 128, text);
	return text;
}

// Becomes (0,0,255,127) on a 256 x 128 image, because corners name the last pixel inside and not
// the size.
const Rect_t kWhole = {{0, 0, 1, 1}};
} // namespace

struct SheetTextCase_t
{
	const char* m_pName;
	int m_nSequences;
	CSheetBuilder m_Body;
	const char* m_pExpected;
};

// Corners are the fraction times size minus one, cut to an integer: 0.5 * 255 = 127.5 gives 127
// and 0.25 * 127 = 31.75 gives 31. In the flags, 1 turns looping off, 2 selects the colour
// channels and 4 alpha. One sequence with a channel flag is enough to change the pack mode of the
// whole sheet.
TEST(SpriteSheetText, HandBuiltSheets)
{
	// The slot cases show that a number is only a wish. With 2, 0, 0 the first goes to slot 2, the
	// second to 0, and the third finds 0 taken and gets 1. A slot nobody took is still written, as
	// a bare heading without loop, so that later numbers stay right.
	const SheetTextCase_t cases[] = {
	    {"one looping frame, corners in pixels", 1,
	     CSheetBuilder().Sequence(0, 0, 1).Frame(0.5f, {{{0.5f, 0.25f, 1.0f, 1.0f}}}),
	     "packmode flat\nsequence 0\nloop\nframe image.tga(127,31,255,127) 0.500000 \n\n"},
	    {"numbers 0, 0 and 2 fill slots 0, 1 and 2 in file order", 3,
	     CSheetBuilder().Sequence(0, 0, 1).Frame(1, {kWhole}).Sequence(0, 0, 1).Frame(2, {kWhole}).Sequence(2, 0, 1).Frame(3, {kWhole}),
	     "packmode flat\n"
	     "sequence 0\nloop\nframe image.tga(0,0,255,127) 1.000000 \n\n"
	     "sequence 1\nloop\nframe image.tga(0,0,255,127) 2.000000 \n\n"
	     "sequence 2\nloop\nframe image.tga(0,0,255,127) 3.000000 \n\n"},
	    {"a lone sequence 3 leaves three empty slots", 1, CSheetBuilder().Sequence(3, 0, 1).Frame(1, {kWhole}),
	     "packmode flat\nsequence 0\n\nsequence 1\n\nsequence 2\n\n"
	     "sequence 3\nloop\nframe image.tga(0,0,255,127) 1.000000 \n\n"},
	    {"taken slot goes to the first empty one above", 3,
	     CSheetBuilder().Sequence(2, 0, 0).Sequence(0, 0, 0).Sequence(0, 0, 0),
	     "packmode flat\nsequence 0\nloop\n\nsequence 1\nloop\n\nsequence 2\nloop\n\n"},
	    {"channel groups", 2, CSheetBuilder().Sequence(0, 2, 0).Sequence(1, 4 | 1, 0),
	     "packmode rgb+a\nsequence-rgb 0\nloop\n\nsequence-a 1\n\n"},
	    {"both channel flags", 1, CSheetBuilder().Sequence(0, 6, 0), "packmode rgb+a\nsequence-rgb-a 0\nloop\n\n"},
	    {"clamp of two frames extends the last", 1,
	     CSheetBuilder().Sequence(0, 1, 2).Frame(0.25f, {kWhole}).Frame(0.75f, {kWhole}),
	     "packmode flat\nsequence 0\nclamp-extendlastframe\n"
	     "frame image.tga(0,0,255,127) 0.250000 \nframe image.tga(0,0,255,127) 0.750000 \n\n"},
	    {"clamp of one frame says nothing", 1, CSheetBuilder().Sequence(0, 1, 1).Frame(1, {kWhole}),
	     "packmode flat\nsequence 0\nframe image.tga(0,0,255,127) 1.000000 \n\n"},
	    {"empty rectangles are left out, the others kept in order", 1,
	     CSheetBuilder().Sequence(0, 0, 1).Frame(1, {{{0, 0, 0, 0}}, {{0, 0, 0.5f, 0.5f}}, {{0, 0, 0, 0}}, kWhole}),
	     "packmode flat\nsequence 0\nloop\nframe image.tga(0,0,127,63) image.tga(0,0,255,127) 1.000000 \n\n"},
	    {"a frame of four empty rectangles keeps its time", 1, CSheetBuilder().Sequence(0, 0, 1).Frame(1, {}),
	     "packmode flat\nsequence 0\nloop\nframe 1.000000 \n\n"},
	    {"no sequences", 0, CSheetBuilder(), "packmode flat\n"},
	};
	for (const SheetTextCase_t& c : cases)
		EXPECT_EQ(MakeSheetText(c.m_nSequences, c.m_Body), c.m_pExpected) << c.m_pName;
}

struct SheetRefusalCase_t
{
	const char* m_pName;
	std::string m_Bytes;
	SheetReadResult_t m_Expected;
};

TEST(SpriteSheetText, DamagedSheetsAreRefusedBeforeAnythingGrows)
{
	// A body without version: 16 bytes of header and 68 of frame, 84 in all.
	const std::string oneFrame = CSheetBuilder().Sequence(0, 0, 1).Frame(1, {kWhole}).Bytes().substr(4);
	// Puts version 1 and any count in front of a body, so the count can lie about what follows.
	auto sheet = [](int count, const std::string& body) { return CSheetBuilder().Int(count).Bytes() + body; };
	// Counts have to be held against the bytes that remain. Two sequences need at least 32 bytes
	// of headers, which the 84 bytes of one would satisfy, so the shortage shows only once the
	// first has been read. 0x7fffffff sequences would need more bytes than an int can count.
	// Negative coordinates mean cropping, and even the fourth rectangle is checked for them.
	const SheetRefusalCase_t cases[] = {
	    {"empty", "", SHEET_READ_BAD_VERSION},
	    {"version 2", CSheetBuilder(2).Int(0).Bytes(), SHEET_READ_BAD_VERSION},
	    {"no count", CSheetBuilder().Bytes(), SHEET_READ_TRUNCATED},
	    {"negative count", sheet(-1, ""), SHEET_READ_TRUNCATED},
	    {"count past the bytes", sheet(0x7fffffff, oneFrame), SHEET_READ_TRUNCATED},
	    {"two sequences, bytes for one", sheet(2, oneFrame), SHEET_READ_TRUNCATED},
	    {"frame count past the bytes", sheet(1, CSheetBuilder().Sequence(0, 0, 1000000).Bytes().substr(4)),
	     SHEET_READ_TRUNCATED},
	    {"negative frame count", sheet(1, CSheetBuilder().Sequence(0, 0, -5).Bytes().substr(4)), SHEET_READ_TRUNCATED},
	    {"frame cut short", sheet(1, oneFrame.substr(0, oneFrame.size() - 1)), SHEET_READ_TRUNCATED},
	    {"negative sequence number", sheet(1, CSheetBuilder().Sequence(-1, 0, 0).Bytes().substr(4)),
	     SHEET_READ_BAD_SLOT},
	    {"number at the slot limit", sheet(1, CSheetBuilder().Sequence(SHEET_MAX_SLOTS, 0, 0).Bytes().substr(4)),
	     SHEET_READ_BAD_SLOT},
	    {"huge number", sheet(1, CSheetBuilder().Sequence(0x7fffffff, 0, 0).Bytes().substr(4)), SHEET_READ_BAD_SLOT},
	    {"negative left crops", sheet(1, CSheetBuilder().Sequence(0, 0, 1).Frame(1, {{{-0.1f, 0, 1, 1}}}).Bytes().substr(4)),
	     SHEET_READ_CROPPED},
	    {"negative top in the last rectangle crops",
	     sheet(1, CSheetBuilder().Sequence(0, 0, 1).Frame(1, {kWhole, kWhole, kWhole, {{0, -1, 1, 1}}}).Bytes().substr(4)),
	     SHEET_READ_CROPPED},
	};
	for (const SheetRefusalCase_t& c : cases)
	{
		std::vector<SheetSequence_t> slots;
		EXPECT_EQ(ReadSheetData(c.m_Bytes.data(), static_cast<int>(c.m_Bytes.size()), slots), c.m_Expected)
		    << c.m_pName;
		// A refused sheet may leave slots behind, but a huge sequence number must not have made
		// the vector grow past the limit.
		EXPECT_LE(slots.size(), std::size_t(SHEET_MAX_SLOTS)) << c.m_pName;
	}
	// The slot limit also holds when taken slots push sequences upwards.
	CSheetBuilder full;
	// Every sequence asks for slot 0, so each is pushed one higher than the last. The first
	// SHEET_MAX_SLOTS fill the table and the one after them finds no room.
	full.Int(SHEET_MAX_SLOTS + 1);
	for (int i = 0; i <= SHEET_MAX_SLOTS; ++i)
		full.Sequence(0, 0, 0);
	std::vector<SheetSequence_t> slots;
	EXPECT_EQ(ReadSheetData(full.Bytes().data(), static_cast<int>(full.Bytes().size()), slots), SHEET_READ_BAD_SLOT);
	// The refusal does not empty the vector: the slots filled before it are still there.
	EXPECT_EQ(slots.size(), std::size_t(SHEET_MAX_SLOTS));
}

// In C++ converting a float that does not fit an int, or a NaN, is undefined, so composing has to
// limit the value first: 1e30 becomes 2147483647 and NaN becomes 0.
TEST(SpriteSheetText, CornersOfOutOfRangeCoordinatesStayDefined)
{
	// A damaged sheet's huge or undefined coordinates are held at the ends of the integer range.
	EXPECT_EQ(MakeSheetText(1, CSheetBuilder().Sequence(0, 0, 1).Frame(1, {{{1e30f, 0, 1e30f, std::numeric_limits<float>::quiet_NaN()}}})),
	          "packmode flat\nsequence 0\nloop\nframe image.tga(2147483647,0,2147483647,0) 1.000000 \n\n");
}

class SheetResourceTest : public ImportLibTest
{
protected:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		ClearSpriteSheetWarnings();
		AddPath("root/old/game/mod", "IMPORT_GAME");
		AddPath("root/new/content/mod", "EXPORT_CONTENT");
		// Its text is recognisable, so it would be noticed if it turned up under the make-sheet
		// name.
		MakeFile("root/old/game/mod/materials/fire.ztf", "old texture bytes");
	}
	void TearDown() override
	{
		ClearSpriteSheetWarnings();
		ImportLibTest::TearDown();
	}
	// The sheet bytes are passed in directly and are not read from fire.ztf; that path serves as
	// the old file the conversion refers to. The image is fixed at 64 x 64, so a whole rectangle
	// ends at 63,63.
	bool Convert(const std::string& bytes, const std::string& mks)
	{
		CUtlBuffer data;
		data.Put(bytes.data(), static_cast<int>(bytes.size()));
		return ConvertSheetResourceToMks(data, P("root/old/game/mod/materials/fire.ztf").c_str(), mks.c_str(),
		                                 "fire.tga", 64, 64);
	}
};

TEST_F(SheetResourceTest, WritesTheMakeSheetText)
{
	const std::string mks = P("root/new/content/mod/materials/fire.mks");
	MakeDir("root/new/content/mod/materials");
	const std::string sheet = CSheetBuilder().Int(1).Sequence(0, 0, 1).Frame(0.1f, {kWhole}).Bytes();
	ASSERT_TRUE(Convert(sheet, mks));
	// An exact match shows that nothing of the old texture is left in the file. The time 0.1f is
	// written with six decimals.
	EXPECT_EQ(ReadAllText(mks), "packmode flat\nsequence 0\nloop\nframe fire.tga(0,0,63,63) 0.100000 \n\n");
	EXPECT_TRUE(GetSpriteSheetWarnings().empty());
}

TEST_F(SheetResourceTest, WrongVersionIsReportedAndListed)
{
	const std::string mks = P("root/new/content/mod/materials/fire.mks");
	WarningCapture capture;
	EXPECT_FALSE(Convert(CSheetBuilder(7).Int(0).Bytes(), mks));
	// The same sentence must be both logged and kept in the list, where it can be reported again
	// later.
	const std::string expected =
	    "Error: failed to read SHT data from file \"" + P("root/old/game/mod/materials/fire.ztf") + "\"!\n";
	EXPECT_EQ(capture.m_Text, expected);
	ASSERT_EQ(GetSpriteSheetWarnings().size(), 1u);
	EXPECT_EQ(GetSpriteSheetWarnings()[0], expected);
	EXPECT_FALSE(PathExists(mks));
}

// Mend: the sheet is read and its text composed before the depot copy, so a refused sheet never leaves the old
// texture's bytes under the make-sheet name, nor an older make-sheet replaced by them.
TEST_F(SheetResourceTest, RefusedSheetLeavesNoFileBehind)
{
	const std::string mks = P("root/new/content/mod/materials/fire.mks");
	// A negative top coordinate is readable data but asks for cropping, so this sheet is refused
	// after a successful parse of its header.
	const std::string cropped =
	    CSheetBuilder().Int(1).Sequence(0, 0, 1).Frame(1, {{{0, -0.5f, 1, 1}}}).Bytes();
	WarningCapture capture;
	EXPECT_FALSE(Convert(cropped, mks));
	EXPECT_NE(capture.m_Text.find("uses hcrop / vcrop, which is not yet supported!\n"), std::string::npos);
	EXPECT_FALSE(PathExists(mks));

	// Now the target exists beforehand, and the sheet states three sequences but ends after the
	// count. The refusal must leave the earlier file exactly as it was.
	MakeFile("root/new/content/mod/materials/fire.mks", "an earlier make-sheet\n");
	EXPECT_FALSE(Convert(CSheetBuilder().Int(3).Bytes(), mks));
	EXPECT_EQ(ReadAllText(mks), "an earlier make-sheet\n");
}
