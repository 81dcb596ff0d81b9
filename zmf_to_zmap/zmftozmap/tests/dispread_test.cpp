// Reading "dispinfo" blocks: the rows of every sub-block into the vertices, the start position, the multiblend
// data, and the blocks that are refused.
#include "disptestsupport.h"
#include "zmftozmaptestsupport.h"

#include <zmftozmap/dispcoreinfo.h>

#include <memory>

namespace
{
// KeyValues are released through deleteThis(), so the smart pointer needs this in place of a plain
// delete.
struct DispReadKeysDeleter_t
{
	void operator()(KeyValues* keys) const
	{
		if (keys)
			keys->deleteThis();
	}
};
using DispReadKeys_t = std::unique_ptr<KeyValues, DispReadKeysDeleter_t>;

// Writes the described block as text, parses it and reads the displacement from it. The keys are
// freed on return, before the caller looks at the result. Null means the reader refused the block;
// a text that does not parse also fails the check here.
std::unique_ptr<CCoreDispInfo> DispReadBlock(const DispTestBlock_t& block)
{
	DispReadKeys_t keys(DispTestBlockKeys(block));
	EXPECT_NE(keys, nullptr);
	return std::unique_ptr<CCoreDispInfo>(keys ? ReadDisplacementBlock(keys.get()) : nullptr);
}
} // namespace

using DispReadTest = ZmfConverterTest;

TEST_F(DispReadTest, RowsFillTheVerticesInOrder)
{
	DispTestBlock_t block;
	block.m_nPower = 3;
	block.m_pStart = "[1 2 3]";
	std::unique_ptr<CCoreDispInfo> disp = DispReadBlock(block);
	ASSERT_NE(disp, nullptr);
	EXPECT_EQ(disp->GetPower(), 3);
	EXPECT_FALSE(disp->IsMultiblend());
	EXPECT_EQ(disp->GetBaseQuad().m_vStartPosition, Vector(1, 2, 3));
	ASSERT_EQ(disp->GetVertices().Count(), 81);
	// Vertex (row 4, column 7).
	const DispVertex_t& v = disp->GetVertices()[4 * 9 + 7];
	EXPECT_EQ(v.m_vFieldDirection, Vector(0, 0, 1));
	// The test block writes distance = 10 * row + column, so 47 can come from row 4, column 7 and
	// from no other vertex of this 9 by 9 grid. Swapped rows and columns would give 74.
	EXPECT_EQ(v.m_flFieldDistance, 47.0f);
	EXPECT_EQ(v.m_vOffset, Vector(0, 0, 4));
	EXPECT_EQ(v.m_vOffsetNormal, Vector(0, 0, 1));
	// Alpha is 100 * column - 10, here 700 - 10. The reader keeps it as it is, although it is
	// above 255.
	EXPECT_EQ(v.m_flAlpha, 690.0f);
	// Without multiblend data the blend fields keep their cleared values.
	EXPECT_EQ(v.m_vMultiblend, Vector4D(0, 0, 0, 0));
	// The cleared colour is white, not black, unlike the blend weights, which clear to zero.
	EXPECT_EQ(v.m_Colors[0], Vector(1, 1, 1));
}

TEST_F(DispReadTest, MultiblendRowsAreReadOnlyWithTheMultiblendBlock)
{
	DispTestBlock_t block;
	block.m_bMultiblend = true;
	std::unique_ptr<CCoreDispInfo> disp = DispReadBlock(block);
	ASSERT_NE(disp, nullptr);
	EXPECT_TRUE(disp->IsMultiblend());
	EXPECT_EQ(disp->GetFlags() & DISP_FLAG_MULTIBLEND, DISP_FLAG_MULTIBLEND);
	// Power 2 has five vertices to a row, so this is row 2, column 3, and the block writes (row,
	// column, 0.5, 1) as its multiblend value.
	const DispVertex_t& v = disp->GetVertices()[2 * 5 + 3];
	EXPECT_EQ(v.m_vMultiblend, Vector4D(2, 3, 0.5f, 1));
	EXPECT_EQ(v.m_vAlphaBlend, Vector4D(0.25f, 3, 0, 0));
	// The x of colour i is written as 0.1 * (i + 1), which makes 0.3 for colour 2. The value went
	// through text, hence the tolerance.
	EXPECT_NEAR(v.m_Colors[2].x, 0.3f, 1e-6f);
	EXPECT_NEAR(v.m_Colors[3].z, 0.3f, 1e-6f);

	// Without "multiblend" a broken alpha-blend block is never looked at.
	DispTestBlock_t plain;
	plain.m_bMultiblend = false;
	std::string text = DispTestBlockText(plain);
	// The last closing brace of the text ends the whole block, so inserting before it puts the
	// broken rows inside "dispinfo".
	text.insert(text.rfind('}'), "\t\"alphablend\"\n\t{\n\t\t\"row0\" \"nonsense\"\n\t}\n");
	KeyValues* keys = new KeyValues("dispinfo");
	ASSERT_TRUE(keys->LoadFromBuffer("dispinfo", text.c_str()));
	std::unique_ptr<CCoreDispInfo> read(ReadDisplacementBlock(keys));
	// The keys go before the displacement is looked at, so the result may not point into them.
	keys->deleteThis();
	ASSERT_NE(read, nullptr);
	EXPECT_FALSE(read->IsMultiblend());
}

TEST_F(DispReadTest, StartPositionDefaultsToTheOrigin)
{
	DispTestBlock_t block;
	std::unique_ptr<CCoreDispInfo> disp = DispReadBlock(block);
	ASSERT_NE(disp, nullptr);
	EXPECT_EQ(disp->GetBaseQuad().m_vStartPosition, Vector(0, 0, 0));
	block.m_pStart = "";
	disp = DispReadBlock(block);
	ASSERT_NE(disp, nullptr);
	EXPECT_EQ(disp->GetBaseQuad().m_vStartPosition, Vector(0, 0, 0));
}

TEST_F(DispReadTest, BrokenBlocksGiveNoDisplacement)
{
	struct Case_t
	{
		const char* m_pName;
		DispTestBlock_t m_Block;
		// Searched for within the text this case logged, so a part of the full message is enough.
		const char* m_pMessage;
	};
	// Gives a default block with one change applied, so that each case below names just what is
	// wrong with it.
	auto make = [](auto change) {
		DispTestBlock_t block;
		change(block);
		return block;
	};
	// The cases with power 0, 5 and 9 set a row power of 2, so their rows stay five by five and do
	// not grow with the bad power; at power 9 a side would have 513 vertices. Power 0 is answered
	// like a missing power key, while 1, 5 and 9 are named in the message.
	const Case_t cases[] = {
		{"no power", make([](DispTestBlock_t& b) { b.m_pOmit = "power"; }),
			"Found a displacement missing a needed subkey.\n"},
		{"power 0", make([](DispTestBlock_t& b) { b.m_nPower = 0; b.m_nRowPower = 2; }),
			"Found a displacement missing a needed subkey.\n"},
		{"no normals", make([](DispTestBlock_t& b) { b.m_pOmit = "normals"; }),
			"Found a displacement missing a needed subkey.\n"},
		{"no offset normals", make([](DispTestBlock_t& b) { b.m_pOmit = "offset_normals"; }),
			"Found a displacement missing a needed subkey.\n"},
		{"no alphas", make([](DispTestBlock_t& b) { b.m_pOmit = "alphas"; }),
			"Found a displacement missing a needed subkey.\n"},
		{"power 1", make([](DispTestBlock_t& b) { b.m_nPower = 1; }), "power 1"},
		{"power 5", make([](DispTestBlock_t& b) { b.m_nPower = 5; b.m_nRowPower = 2; }), "power 5"},
		{"power 9", make([](DispTestBlock_t& b) { b.m_nPower = 9; b.m_nRowPower = 2; }), "power 9"},
		{"one number too many",
			make([](DispTestBlock_t& b) {
				b.m_pRowBlock = "offsets";
				b.m_nRow = 3;
				// A row of offsets holds three numbers for each of five vertices, 15 in all; this
				// one has 16.
				b.m_RowText = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1";
			}),
			"Value row3 under key offsets contains the wrong number of numbers\n"},
		{"multiblend without alphablend",
			make([](DispTestBlock_t& b) {
				b.m_bMultiblend = true;
				b.m_bAlphaBlend = false;
			}),
			"Missing value row0 under key"},
		{"colour row short",
			make([](DispTestBlock_t& b) {
				b.m_bMultiblend = true;
				b.m_pRowBlock = "multiblend_color_2";
				b.m_nRow = 4;
				// One colour triple where the row needs five.
				b.m_RowText = "1 1 1";
			}),
			"Value row4 under key multiblend_color_2 contains the wrong number of numbers\n"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		// The log grows over the whole loop, so only the text after this point belongs to the
		// case.
		const size_t before = Logged().size();
		EXPECT_EQ(DispReadBlock(c.m_Block), nullptr);
		const std::string logged = Logged().substr(before);
		EXPECT_NE(logged.find(c.m_pMessage), std::string::npos) << logged;
	}
}

TEST_F(DispReadTest, AMissingRowNamesItselfAndItsBlock)
{
	DispReadKeys_t keys(DispTestBlockKeys(DispTestBlock_t()));
	ASSERT_NE(keys, nullptr);
	// The block description can replace the text of a row but cannot leave a row out, so the row
	// is taken from the parsed keys.
	ASSERT_TRUE(keys->FindKey("alphas")->FindAndDeleteSubKey("row3"));
	const size_t before = Logged().size();
	EXPECT_EQ(ReadDisplacementBlock(keys.get()), nullptr);
	EXPECT_NE(Logged().substr(before).find("Missing value row3 under key alphas\n"), std::string::npos) << Logged();
}

TEST_F(DispReadTest, ANonNumericItemFailsTheRowWithoutAMessage)
{
	DispTestBlock_t block;
	block.m_pRowBlock = "distances";
	block.m_nRow = 2;
	// Five items, the right number for this row, so it is the "x" that fails it and not the count.
	block.m_RowText = "1 2 x 4 5";
	const size_t before = Logged().size();
	EXPECT_EQ(DispReadBlock(block), nullptr);
	EXPECT_EQ(Logged().substr(before), "");

	KeyValues* row = new KeyValues("alphas");
	// "3x" begins like a number, but the whole item has to be one.
	row->SetString("row0", "1 2.5e1 3x");
	CUtlVector<float> values;
	EXPECT_FALSE(ParseFloatList(row, "row0", values, 3));
	// The two good items before the bad one are not handed out: a failed row leaves the list
	// empty.
	EXPECT_EQ(values.Count(), 0);
	// Blanks and tabs in any number separate the items, also before the first and after the last,
	// and exponents are read: 2.5e1 is 25.
	row->SetString("row0", "  1\t2.5e1   -3 ");
	EXPECT_TRUE(ParseFloatList(row, "row0", values, 3));
	ASSERT_EQ(values.Count(), 3);
	EXPECT_EQ(values[1], 25.0f);
	EXPECT_EQ(values[2], -3.0f);
	row->deleteThis();
}

TEST_F(DispReadTest, ItemsOfNoFiniteNumberFailTheRowWithoutAMessage)
{
	// Each scans as a number but is none a vertex can take; the row, and so the displacement, is refused.
	const char* const items[] = {"nan", "-nan", "inf", "-inf", "infinity", "1e39", "-1e39"};
	for (const char* item : items)
	{
		SCOPED_TRACE(item);
		KeyValues* row = new KeyValues("alphas");
		row->SetString("row0", (std::string("1 ") + item + " 3").c_str());
		CUtlVector<float> values;
		EXPECT_FALSE(ParseFloatList(row, "row0", values, 3));
		EXPECT_EQ(values.Count(), 0);
		row->deleteThis();

		DispTestBlock_t block;
		block.m_pRowBlock = "normals";
		block.m_nRow = 1;
		// Seven numbers, the item and seven more make the 15 that five normals need, so the count
		// is right and the item itself is what gets the row refused.
		block.m_RowText = std::string("0 0 1 0 0 1 0 ") + item + " 1 0 0 1 0 0 1";
		const size_t before = Logged().size();
		EXPECT_EQ(DispReadBlock(block), nullptr);
		EXPECT_EQ(Logged().substr(before), "");
	}
	// The largest finite floats still read.
	KeyValues* row = new KeyValues("alphas");
	// A float ends near 3.403e38, so these two lie just inside the range that 1e39 leaves.
	row->SetString("row0", "3.4e38 -3.4e38 0");
	CUtlVector<float> values;
	EXPECT_TRUE(ParseFloatList(row, "row0", values, 3));
	row->deleteThis();
}
