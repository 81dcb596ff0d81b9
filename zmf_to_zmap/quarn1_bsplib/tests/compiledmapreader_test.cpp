// Loading compiled maps: tables, strings, entities, versions and the lumps with loading steps of their own.
#include "bspreadertestenv.h"

#include <testsupport/scratchfolder.h>
#include <zip/zip_utils.h>

#include <cstring>
#include <iterator>
#include <string>

using namespace bspreadertest;
using bsptest::CCompiledMapWriter;

// Walks one map through every kind of lookup: record tables, names, surface edges and entities.
// The two faces get different materials and heights, so a lookup that lands on the wrong face
// shows up in the name or in z.
TEST_F(BspReaderTest, FacesStringsAndEntitiesOfALoadedMap)
{
	CCompiledMapWriter writer;
	writer.AddFace(Square(0, "brick/wall01"));
	// Set between the two faces, so that the second one is the face whose surface edges come out
	// negative, as the check on e below needs.
	writer.SetReversedEdges(true);
	writer.AddFace(Square(32, "nature/grass01"));
	// The blank in " 3" is deliberate: the integer lookup further down has to step over it and
	// still answer 3.
	writer.SetEntityText("{\n\"classname\" \"worldspawn\"\n\"skyname\" \"sky_day\"\n}\n"
	                     "{\n\"classname\" \"func_detail\"\n\"firstbrush\" \" 3\"\n}\n");
	ASSERT_TRUE(LoadBytes(writer.Build()));

	int faceCount = 0;
	const CompiledFace_t* faces = CompiledMapReader::GetLump<CompiledFace_t>(COMPILED_LUMP_FACES, &faceCount);
	ASSERT_EQ(faceCount, 2);
	EXPECT_EQ(faces[1].m_nEdgeCount, 4);
	int texInfoCount = 0, texDataCount = 0;
	const CompiledTexInfo_t* texInfo =
	    CompiledMapReader::GetLump<CompiledTexInfo_t>(COMPILED_LUMP_TEXTURE_INFO, &texInfoCount);
	const CompiledTexData_t* texData =
	    CompiledMapReader::GetLump<CompiledTexData_t>(COMPILED_LUMP_TEXTURE_DATA, &texDataCount);
	ASSERT_EQ(texInfoCount, 2);
	ASSERT_EQ(texDataCount, 2);
	// A face reaches its material name in four steps: face to texture info, texture info to
	// texture data, texture data to an index into the string table, and that index to the text.
	EXPECT_STREQ(CompiledMapReader::GetCompiledMapString(texData[texInfo[faces[1].m_nTexInfo].m_nTexData].m_nNameStringIndex),
	             "nature/grass01");
	// An index past the string table answers an empty string, not null, so the result can be
	// compared or printed without a check.
	EXPECT_STREQ(CompiledMapReader::GetCompiledMapString(99), "");

	// The second face's corners come back through its negative surface edges.
	int surfCount = 0, edgeCount = 0, vertexCount = 0;
	const int32* surf = CompiledMapReader::GetLump<int32>(COMPILED_LUMP_SURFEDGES, &surfCount);
	const CompiledEdge_t* edges = CompiledMapReader::GetLump<CompiledEdge_t>(COMPILED_LUMP_EDGES, &edgeCount);
	const CompiledVertex_t* vertices = CompiledMapReader::GetLump<CompiledVertex_t>(COMPILED_LUMP_VERTICES, &vertexCount);
	// The + 1 picks the face's second corner, which Square(32) puts at (64, 0, 32). The first
	// corner, (0, 0, 32), would not tell x from y.
	const int32 e = surf[faces[1].m_nFirstSurfEdge + 1];
	// Has to stop the test on failure: the next line indexes the edges with -e, which a positive e
	// would turn into a negative index.
	ASSERT_LT(e, 0);
	// A negative surface edge walks edge -e backwards, so the corner it starts from is the edge's
	// vertex 1, not vertex 0.
	const CompiledVertex_t& corner = vertices[edges[-e].m_Vertex[1]];
	EXPECT_EQ(corner.x, 64);
	EXPECT_EQ(corner.y, 0);
	EXPECT_EQ(corner.z, 32);

	ASSERT_EQ(CompiledMapReader::GetEntityCount(), 2);
	const CompiledMapEntity* detail = CompiledMapReader::GetEntity(1);
	// Keys are found in any letter case: the text has "classname" and the lookup asks for
	// "CLASSNAME".
	EXPECT_STREQ(CompiledMapReader::GetEntityKeyValue(detail, "CLASSNAME"), "func_detail");
	EXPECT_EQ(CompiledMapReader::GetEntityKeyInt(detail, "firstbrush"), 3);
	// A key the entity lacks reads as 0 here and as an empty string in the next check. A caller
	// can't tell either from a key written with that value.
	EXPECT_EQ(CompiledMapReader::GetEntityKeyInt(detail, "numbrushes"), 0);
	EXPECT_STREQ(CompiledMapReader::GetEntityKeyValue(detail, "missing"), "");
	// Index 2 equals the entity count, the first index out of range, and gives null.
	EXPECT_EQ(CompiledMapReader::GetEntity(2), nullptr);
}

TEST_F(BspReaderTest, KeyGivenTwiceAnswersTheValueWrittenLast)
{
	CCompiledMapWriter writer;
	writer.SetEntityText("{\n\"a\" \"1\"\n\"a\" \"2\"\n}\n");
	ASSERT_TRUE(LoadBytes(writer.Build()));
	ASSERT_EQ(CompiledMapReader::GetEntityCount(), 1);
	// Asking for "A" checks two rules at once: the letter case is ignored, and of the values "1"
	// and "2" the later one wins.
	EXPECT_STREQ(CompiledMapReader::GetEntityKeyValue(CompiledMapReader::GetEntity(0), "A"), "2");
}

TEST_F(BspReaderTest, EntityKeyIntegersReadTheLeadingNumberAndSaturateBeyondTheIntRange)
{
	struct BspKeyIntCase_t
	{
		const char* m_pText;
		int m_nExpected;
	};
	// The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
	// In the damaged group, 4294967297 is 2^32 + 1, which would come out as 1 if it were cut to 32
	// bits.
	const BspKeyIntCase_t cases[] = {
	    {"12", 12},
	    {"  -7", -7},
	    {"+5", 5},
	    {"42abc", 42},
	    {"abc", 0},
	    {"", 0},
	    {"2147483647", 2147483647},
	    {"-2147483648", -2147483647 - 1},
	    // Damaged numbers: past the int range they keep its end instead of wrapping into small valid-looking ones.
	    {"2147483648", 2147483647},
	    {"4294967296", 2147483647},
	    {"4294967297", 2147483647},
	    {"-4294967297", -2147483647 - 1},
	    {"99999999999999999999999", 2147483647},
	};
	std::string text;
	// Each case becomes an entity of its own, in table order, so entity i answers for cases[i].
	for (const BspKeyIntCase_t& c : cases)
		text += std::string("{\n\"n\" \"") + c.m_pText + "\"\n}\n";
	CCompiledMapWriter writer;
	writer.SetEntityText(text);
	ASSERT_TRUE(LoadBytes(writer.Build()));
	// Stops the test if an entity went missing, since the loop below would then compare entities
	// with the wrong cases.
	ASSERT_EQ(CompiledMapReader::GetEntityCount(), int(std::size(cases)));
	for (int i = 0; i < int(std::size(cases)); ++i)
	{
		SCOPED_TRACE(cases[i].m_pText);
		EXPECT_EQ(CompiledMapReader::GetEntityKeyInt(CompiledMapReader::GetEntity(i), "n"), cases[i].m_nExpected);
	}
}

TEST_F(BspReaderTest, EmptyEntityLumpGivesNoEntities)
{
	// A map with no entity text is valid: the load succeeds and the count is simply zero.
	ASSERT_TRUE(LoadBytes(CCompiledMapWriter().Build()));
	EXPECT_EQ(CompiledMapReader::GetEntityCount(), 0);
}

TEST_F(BspReaderTest, VersionsOutsideNineteenAndTwentyLoadWithTheirMessage)
{
	struct Case_t
	{
		int m_nVersion;
		bool m_bMessage;
	};
	// Every version loads its face; only the message differs. 19 passes silently although the
	// message text names 20 alone, and both a newer version (21) and a much older one (7) are
	// reported.
	for (const Case_t& c : {Case_t{19, false}, Case_t{20, false}, Case_t{21, true}, Case_t{7, true}})
	{
		SCOPED_TRACE(c.m_nVersion);
		// One log capture serves the whole test, so it is emptied to keep each case's messages,
		// and the text printed on failure, to that case.
		m_Log.m_Text.clear();
		CCompiledMapWriter writer;
		writer.SetVersion(c.m_nVersion).AddFace(Square());
		EXPECT_TRUE(LoadBytes(writer.Build()));
		EXPECT_EQ(Count(COMPILED_LUMP_FACES), 1);
		const std::string message = "test.bsp is version " + std::to_string(c.m_nVersion) + ", not 20";
		EXPECT_EQ(m_Log.Contains(message), c.m_bMessage) << m_Log.All();
	}
}

TEST_F(BspReaderTest, ForeignIdentIsReportedAndLoaded)
{
	CCompiledMapWriter writer;
	// Only the ident is foreign. The rest of the file is laid out as usual, so the face and its
	// name must read normally after the report.
	writer.SetIdent("QBSP").AddFace(Square(0, "brick/wall01"));
	ASSERT_TRUE(LoadBytes(writer.Build()));
	EXPECT_TRUE(m_Log.Contains("test.bsp is not a IBSP file")) << m_Log.All();
	EXPECT_EQ(Count(COMPILED_LUMP_FACES), 1);
	EXPECT_STREQ(CompiledMapReader::GetCompiledMapString(0), "brick/wall01");
}

TEST_F(BspReaderTest, StringDataWithoutItsLastTerminatorIsReportedAndLoaded)
{
	// The only name runs to the end of the lump: it still reads whole, and no further.
	CCompiledMapWriter writer;
	writer.AddFace(Square(0, "brick/a"));
	// Replaces the string data that AddFace produced. A std::string made from the literal leaves
	// out its NUL, so the lump is exactly the seven letters.
	writer.SetLump(COMPILED_LUMP_STRING_DATA, "brick/a");
	ASSERT_TRUE(LoadBytes(writer.Build()));
	EXPECT_TRUE(m_Log.Contains("Cannot load corrupted bsp file test.bsp")) << m_Log.All();
	EXPECT_EQ(Count(COMPILED_LUMP_FACES), 1);
	// The count is that of the file's bytes, 7, and does not include a terminator.
	EXPECT_EQ(Count(COMPILED_LUMP_STRING_DATA), 7);
	EXPECT_STREQ(CompiledMapReader::GetCompiledMapString(0), "brick/a");
}

TEST_F(BspReaderTest, OldFaceLumpVersionIsReportedAndLoaded)
{
	CCompiledMapWriter writer;
	writer.AddFace(Square());
	writer.SetLumpVersion(COMPILED_LUMP_FACES, 0);
	ASSERT_TRUE(LoadBytes(writer.Build()));
	EXPECT_EQ(Count(COMPILED_LUMP_FACES), 1);
	// Lump 7 is the face lump. The line is logged as an error, yet the load returns true and keeps
	// the face, so callers can't take an error in the log for a failed load.
	const testsupport::LoggedLine_t* line = m_Log.Find("ValidateLump: old version for lump 7 in map!");
	ASSERT_NE(line, nullptr);
	EXPECT_EQ(line->m_Severity, LS_ERROR);
}

TEST_F(BspReaderTest, PartialRecordIsReportedAndLeftOut)
{
	CCompiledMapWriter writer;
	// Records of this lump are 8 bytes: 20 bytes hold two whole ones, and the 4 bytes left over
	// are dropped with a message.
	writer.SetLump(20, std::string(20, '\x5a'));
	ASSERT_TRUE(LoadBytes(writer.Build()));
	EXPECT_EQ(Count(20), 2);
	EXPECT_TRUE(m_Log.Contains("ValidateLump: odd size for lump 20"));
}

TEST_F(BspReaderTest, OldLeafRecordsSplitIntoLeavesSamplesAndIndices)
{
	// Old records are 56 bytes, so 112 is exactly two and 113 leaves one byte over, which must be
	// reported without adding a third leaf.
	for (int length : {112, 113})
	{
		SCOPED_TRACE(length);
		m_Log.m_Text.clear();
		std::string bytes(length, '\0');
		// Each byte holds its own offset plus one, so a value read back tells where in the lump it
		// came from: 57 was at offset 56. The largest value, 113, still fits a signed char.
		for (int i = 0; i < length; ++i)
			bytes[i] = static_cast<char>(i + 1);
		CCompiledMapWriter writer;
		writer.SetLump(COMPILED_LUMP_LEAFS, bytes, 0);
		ASSERT_TRUE(LoadBytes(writer.Build()));

		int leafCount = 0, sampleCount = 0, indexCount = 0;
		const CompiledLeaf_t* leaves = CompiledMapReader::GetLump<CompiledLeaf_t>(COMPILED_LUMP_LEAFS, &leafCount);
		const CompiledLeafAmbientLighting_t* samples =
		    CompiledMapReader::GetLump<CompiledLeafAmbientLighting_t>(COMPILED_LUMP_LEAF_AMBIENT_LIGHTING, &sampleCount);
		const CompiledLeafAmbientIndex_t* indices =
		    CompiledMapReader::GetLump<CompiledLeafAmbientIndex_t>(COMPILED_LUMP_LEAF_AMBIENT_INDEX, &indexCount);
		ASSERT_EQ(leafCount, 2);
		ASSERT_EQ(sampleCount, 2);
		ASSERT_EQ(indexCount, 2);
		// Leaf 1 is bytes 56-87 of the lump; its sample bytes 86-109, then four zeros.
		EXPECT_EQ(leaves[1].m_Bytes[0], 57);
		EXPECT_EQ(leaves[1].m_Bytes[31], 88);
		// Samples start at byte 30 of their record, inside the 32 bytes copied as the leaf. For
		// leaf 1 that is 56 + 30 = 86, so bytes 86 and 87 appear in both tables.
		EXPECT_EQ(samples[1].m_Bytes[0], 87);
		EXPECT_EQ(samples[1].m_Bytes[23], 110);
		const uint8 zeros[4] = {};
		EXPECT_EQ(std::memcmp(samples[0].m_Bytes + 24, zeros, 4), 0);
		EXPECT_EQ(std::memcmp(samples[1].m_Bytes + 24, zeros, 4), 0);
		// Each old leaf carries one sample of its own, so leaf 1 gets a count of 1 starting at
		// sample 1.
		EXPECT_EQ(indices[1].m_nCount, 1);
		EXPECT_EQ(indices[1].m_nFirst, 1);
		EXPECT_EQ(m_Log.Contains("odd size for LUMP_LEAFS\n"), length == 113);
	}
}

TEST_F(BspReaderTest, CurrentLeafVersionFillsSampleIndicesPerLeaf)
{
	CCompiledMapWriter writer;
	// In version 1 a leaf is 32 bytes, so 96 bytes make three leaves, one more than the two
	// samples set below.
	writer.SetLump(COMPILED_LUMP_LEAFS, std::string(96, '\x01'), 1);
	// Sample records of the file are 24 bytes and go in front of each 28-byte record.
	writer.SetLump(COMPILED_LUMP_LEAF_AMBIENT_LIGHTING, std::string(48, '\x07'));
	ASSERT_TRUE(LoadBytes(writer.Build()));
	int leafCount = 0, sampleCount = 0, hdrIndexCount = 0;
	CompiledMapReader::GetLumpRecords(COMPILED_LUMP_LEAFS, &leafCount);
	const CompiledLeafAmbientLighting_t* samples =
	    CompiledMapReader::GetLump<CompiledLeafAmbientLighting_t>(COMPILED_LUMP_LEAF_AMBIENT_LIGHTING, &sampleCount);
	CompiledMapReader::GetLumpRecords(COMPILED_LUMP_LEAF_AMBIENT_INDEX_HDR, &hdrIndexCount);
	EXPECT_EQ(leafCount, 3);
	// The sample table is sized by the leaves, not by the lump: 48 bytes hold two samples, and the
	// third entry is there but zero.
	ASSERT_EQ(sampleCount, 3);
	EXPECT_EQ(hdrIndexCount, 3);
	EXPECT_EQ(samples[1].m_Bytes[23], 7);
	EXPECT_EQ(samples[1].m_Bytes[24], 0);
	EXPECT_EQ(samples[2].m_Bytes[0], 0); // the file had two records only
	// A lump that was turned into a table is not also kept raw.
	EXPECT_EQ(CompiledMapReader::GetRawLump(COMPILED_LUMP_LEAF_AMBIENT_LIGHTING, nullptr), nullptr);
}

TEST_F(BspReaderTest, UnknownLeafVersionKeepsTheLumpRaw)
{
	CCompiledMapWriter writer;
	// 64 bytes would make two version 1 leaves, so the count of zero below comes from the version
	// and not from the size.
	writer.SetLump(COMPILED_LUMP_LEAFS, std::string(64, '\x03'), 2);
	ASSERT_TRUE(LoadBytes(writer.Build()));
	EXPECT_EQ(Count(COMPILED_LUMP_LEAFS), 0);
	EXPECT_TRUE(m_Log.Contains("Unknown LUMP_LEAFS version\n"));
	int length = 0;
	const uint8* raw = CompiledMapReader::GetRawLump(COMPILED_LUMP_LEAFS, &length);
	ASSERT_NE(raw, nullptr);
	EXPECT_EQ(length, 64);
	EXPECT_EQ(raw[63], 3);
	EXPECT_TRUE(m_Log.Contains("Reading unknown lump #10 (64 bytes)\n")) << m_Log.All();
}

TEST_F(BspReaderTest, BrixModKeepsLump19Raw)
{
	struct Case_t
	{
		const char* m_pMod;
		bool m_bSkipped;
	};
	// The mod name is compared without regard to letter case and may go on after "brix", as in
	// "BriX_ep1". "bricks" differs in its fourth letter and loads normally.
	for (const Case_t& c : {Case_t{"BriX_ep1", true}, Case_t{"brix", true}, Case_t{"bricks", false}})
	{
		SCOPED_TRACE(c.m_pMod);
		m_Log.m_Text.clear();
		CCompiledMapWriter writer;
		writer.SetLump(19, std::string(16, '\x02'));
		ASSERT_TRUE(LoadBytes(writer.Build(), c.m_pMod));
		// Without the exception the 16 bytes are two 8-byte records. With it the table stays empty
		// and the same bytes are found through GetRawLump instead.
		EXPECT_EQ(Count(19), c.m_bSkipped ? 0 : 2);
		EXPECT_EQ(CompiledMapReader::GetRawLump(19, nullptr) != nullptr, c.m_bSkipped);
		EXPECT_EQ(m_Log.Contains("Reading unknown lump #19 (16 bytes)"), c.m_bSkipped);
	}
}

TEST_F(BspReaderTest, FlagsLumpKeepsItsFirstValueOnly)
{
	struct Case_t
	{
		std::string m_Bytes;
		int32 m_nExpected;
	};
	const Case_t cases[] = {
	    {bsptest::LumpBytesI32({7}), 7},
	    {bsptest::LumpBytesI32({9, 11, 13}), 9},
	    {std::string("\x05\x00", 2), 0}, // too short for a value: nothing is read past the lump
	    {"", 0},
	};
	// The loads follow each other without an unload, so the 0 expected after the case giving 9
	// also shows that the flags do not survive from one load to the next.
	for (const Case_t& c : cases)
	{
		CCompiledMapWriter writer;
		writer.SetLump(COMPILED_LUMP_FLAGS, c.m_Bytes);
		ASSERT_TRUE(LoadBytes(writer.Build()));
		EXPECT_EQ(CompiledMapReader::GetCompiledMapFlags(), c.m_nExpected);
	}
}

TEST_F(BspReaderTest, GameLumpsAreFoundById)
{
	{
		ASSERT_TRUE(LoadBytes(CCompiledMapWriter().Build()));
		// With no game lumps, a search and the start of a walk both give the invalid handle,
		// 0xffff, so a loop over the handles ends before its first step.
		EXPECT_EQ(CompiledMapReader::FindGameLump(COMPILED_GAME_LUMP_DETAIL), 0xffff);
		EXPECT_EQ(CompiledMapReader::FirstGameLumpHandle(), 0xffff);
		EXPECT_EQ(CompiledMapReader::InvalidGameLumpHandle(), 0xffff);
	}
	const std::string detail(92, '\x44');
	CCompiledMapWriter writer;
	// Put in front of the detail lump, so that a search that merely returned the first handle
	// would give 0 instead of 1.
	writer.AddGameLump(0x73707270, 10, std::string(8, '\x01'));
	writer.AddGameLump(COMPILED_GAME_LUMP_DETAIL, 4, detail);
	ASSERT_TRUE(LoadBytes(writer.Build()));
	const GameLumpHandle handle = CompiledMapReader::FindGameLump(COMPILED_GAME_LUMP_DETAIL);
	// Handles are positions in the directory, counted from 0. The test stops here on a mismatch
	// because the data is copied through this handle below.
	ASSERT_EQ(handle, 1);
	EXPECT_EQ(CompiledMapReader::FirstGameLumpHandle(), 0);
	EXPECT_EQ(CompiledMapReader::NextGameLumpHandle(0), 1);
	EXPECT_EQ(CompiledMapReader::NextGameLumpHandle(1), 0xffff);
	EXPECT_EQ(CompiledMapReader::GetGameLumpSize(handle), 92);
	EXPECT_EQ(CompiledMapReader::GetGameLumpVersion(handle), 4);
	EXPECT_EQ(std::string(static_cast<const char*>(CompiledMapReader::GetGameLumpData(handle)), 92), detail);
	EXPECT_EQ(CompiledMapReader::GetGameLumpData(0xffff), nullptr);
	// 7 is past the two lumps but is not the invalid handle: such handles give size 0 too.
	EXPECT_EQ(CompiledMapReader::GetGameLumpSize(7), 0);
}

TEST_F(BspReaderTest, DisplacementRecordsGiveTheirPowerAndFlags)
{
	CCompiledMapWriter writer;
	writer.AddDisplacement(3, COMPILED_DISP_FLAG_HAS_BLEND);
	ASSERT_TRUE(LoadBytes(writer.Build()));
	int count = 0;
	const CompiledDispInfo_t* disps = CompiledMapReader::GetLump<CompiledDispInfo_t>(COMPILED_LUMP_DISPLACEMENTS, &count);
	ASSERT_EQ(count, 1);
	EXPECT_EQ(disps[0].Power(), 3);
	EXPECT_EQ(disps[0].Flags(), COMPILED_DISP_FLAG_HAS_BLEND);
	// No lump supplies per-vertex blend records.
	int blendCount = -1;
	EXPECT_EQ(CompiledMapReader::GetDispBlendRecords(&blendCount), nullptr);
	EXPECT_EQ(blendCount, 0);
}

TEST_F(BspReaderTest, EmbeddedArchiveIsEmptyWithoutItsLump)
{
	ASSERT_TRUE(LoadBytes(CCompiledMapWriter().Build()));
	// After a load the archive object exists even when the map embeds no files, so null means that
	// no map is loaded.
	ASSERT_NE(CompiledMapReader::GetCompiledMapArchive(), nullptr);
	char name[64];
	int32 length = 0;
	// -1 is both the position before the first entry and the answer when no entry follows.
	EXPECT_EQ(CompiledMapReader::GetCompiledMapArchive()->NextEntry(-1, name, sizeof(name), length), -1);
	// TearDown unloads once more, so unloading an empty reader has to be harmless.
	CompiledMapReader::UnloadCompiledMap();
	EXPECT_EQ(CompiledMapReader::GetCompiledMapArchive(), nullptr);
}

TEST_F(BspReaderTest, ALoadReplacesWhatWasLoadedBefore)
{
	CCompiledMapWriter first;
	first.AddFace(Square());
	first.SetEntityText("{\n\"classname\" \"first\"\n}\n");
	ASSERT_TRUE(LoadBytes(first.Build()));
	// The second map has no faces at all, so a face left over from the first would show in the
	// count.
	CCompiledMapWriter second;
	second.SetEntityText("{\n\"classname\" \"second\"\n}\n");
	ASSERT_TRUE(LoadBytes(second.Build()));
	EXPECT_EQ(Count(COMPILED_LUMP_FACES), 0);
	ASSERT_EQ(CompiledMapReader::GetEntityCount(), 1);
	EXPECT_STREQ(CompiledMapReader::GetEntityKeyValue(CompiledMapReader::GetEntity(0), "classname"), "second");
}

TEST_F(BspReaderTest, FileEntryReadsThroughTheFileSystem)
{
	ASSERT_NE(LoadFileSystem(), nullptr);
	testsupport::CScratchFolder scratch("bspreader");
	CCompiledMapWriter writer;
	writer.AddFace(Square());
	ASSERT_TRUE(writer.WriteFile(scratch.Path("a.bsp")));
	// The pointer is global and outlives the test, so it is put back at the end. Use only EXPECT
	// between the swap and the restore: a failing ASSERT returns at once and would leave it
	// changed for later tests.
	IFileSystem* saved = g_pFullFileSystem;
	g_pFullFileSystem = LoadFileSystem();
	EXPECT_TRUE(CompiledMapReader::LoadCompiledMapFile(scratch.Path("a.bsp").c_str()));
	EXPECT_EQ(Count(COMPILED_LUMP_FACES), 1);

	// Runs while a.bsp is still loaded: a file that can't be opened must also drop the earlier
	// map, which ReaderIsEmpty checks.
	EXPECT_FALSE(CompiledMapReader::LoadCompiledMapFile(scratch.Path("missing.bsp").c_str()));
	EXPECT_TRUE(m_Log.Contains("Error opening " + scratch.Path("missing.bsp")));
	EXPECT_TRUE(ReaderIsEmpty());
	g_pFullFileSystem = saved;
}

TEST_F(BspReaderTest, EmptyLumpIsNotFollowedWhereverItsOffsetPoints)
{
	CCompiledMapWriter writer;
	writer.AddFace(Square());
	// One offset lies far past the end and the other before the start. With a length of 0 neither
	// is an error, while a negative offset with a length of 56 refuses the file.
	writer.OverrideDirectory(20, 0x7fffff00, 0).OverrideDirectory(21, -5, 0);
	ASSERT_TRUE(LoadBytes(writer.Build()));
	EXPECT_EQ(Count(20), 0);
	EXPECT_EQ(Count(21), 0);
	EXPECT_EQ(Count(COMPILED_LUMP_FACES), 1);
}
