// Files the reader refuses: the reader is left empty and the load fails, where reading on would have gone outside
// the file image, a table or another lump.
#include "bspreadertestenv.h"

#include <functional>

using namespace bspreadertest;
using bsptest::CCompiledMapWriter;
using bsptest::LumpBytesI32;

namespace
{
// A small valid map: two faces on brushes 0 and 1, an entity and a game lump.
CCompiledMapWriter BspRefusalBaseMap()
{
	CCompiledMapWriter writer;
	bsptest::FaceDesc_t a = Square(0, "brick/a");
	// The faces list different brushes so that the brush and brush index lumps have entries for
	// the cases to break.
	a.m_Brushes = {0};
	bsptest::FaceDesc_t b = Square(8, "brick/b");
	b.m_Brushes = {0, 1};
	// Two triangles, 0-1-2 and 0-2-3, cover the square. Only this face has primitives, which is
	// why the case that empties that lump expects a message about face 1.
	b.m_PrimitiveIndices = {0, 1, 2, 0, 2, 3};
	// The order of adding numbers the faces, and the expected messages rely on it: a is face 0 and
	// b is face 1.
	writer.AddFace(a);
	writer.AddFace(b);
	writer.SetEntityText("{\n\"classname\" \"worldspawn\"\n}\n");
	writer.AddGameLump(COMPILED_GAME_LUMP_DETAIL, 4, std::string(92, '\x01'));
	return writer;
}

struct BspRefusalCase_t
{
	const char* m_pName;
	// Called only when its case runs, so each damaged image is built afresh.
	std::function<std::string()> m_Make;
	// Text that must appear in the log. It ties the refusal to the damage of its case, since any
	// other fault would fail the load as well.
	const char* m_pMessage;
};

std::string BspRefusalWith(const std::function<void(CCompiledMapWriter&)>& change)
{
	CCompiledMapWriter writer = BspRefusalBaseMap();
	// The change comes after the base content and before Build, so a lump or directory entry set
	// here replaces the one the writer would have produced, and everything else stays valid.
	change(writer);
	return writer.Build();
}
} // namespace

TEST_F(BspReaderTest, BaseMapOfTheRefusalCasesLoads)
{
	// The refusal cases mean something only if the undamaged map loads; otherwise each could be
	// failing for a fault of the base map.
	ASSERT_TRUE(LoadBytes(BspRefusalBaseMap().Build()));
	EXPECT_EQ(Count(COMPILED_LUMP_FACES), 2);
	EXPECT_EQ(CompiledMapReader::GetEntityCount(), 1);
	EXPECT_NE(CompiledMapReader::FindGameLump(COMPILED_GAME_LUMP_DETAIL), 0xffff);
}

TEST_F(BspReaderTest, DamagedFilesAreRefusedAndLeaveTheReaderEmpty)
{
	// Most cases break one lump and leave those pointing into it alone, so the message names the
	// record that points, not the lump that shrank. With the vertices cut to 12 * 5 bytes,
	// vertices 0 to 4 remain and edge 5 is reported. Limits are tried just past the edge where
	// possible: 257 records against a table of 256. A string table of one entry still serves
	// texture data 0 but not texture data 1.
	const BspRefusalCase_t cases[] = {
	    {"shorter than its header", [] { return BspRefusalBaseMap().Build().substr(0, 100); },
	     "test.bsp is not a IBSP file"},
	    {"lump past the end",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.OverrideDirectory(COMPILED_LUMP_FACES, 1100, 1 << 30); }); },
	     "lump 7 lies outside the file"},
	    {"negative length",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.OverrideDirectory(COMPILED_LUMP_FACES, 1100, -56); }); },
	     "lump 7 lies outside the file"},
	    {"negative offset",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.OverrideDirectory(COMPILED_LUMP_FACES, -8, 56); }); },
	     "lump 7 lies outside the file"},
	    {"more records than the table holds",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetLump(20, std::string(257 * 8, '\0')); }); },
	     "lump 20 holds 257 records, more than its table's 256"},
	    {"game-lump directory longer than its lump",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetLump(COMPILED_LUMP_GAME_LUMPS, LumpBytesI32({5})); }); },
	     "game-lump directory does not fit"},
	    {"negative game-lump count",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetLump(COMPILED_LUMP_GAME_LUMPS, LumpBytesI32({-1})); }); },
	     "game-lump directory does not fit"},
	    {"game lump past the end",
	     []
	     {
		     // The directory itself fits: a count of 1 and one entry of four values. Only the
		     // entry's offset is bad, 1 << 20, far beyond this small file, so the check of the
		     // entry is reached and not the one of the directory.
		     return BspRefusalWith([](CCompiledMapWriter& w)
		                           { w.SetLump(COMPILED_LUMP_GAME_LUMPS, LumpBytesI32({1, 0x64707270, 0, 1 << 20, 92})); });
	     },
	     "game lump 0 lies outside the file"},
	    {"entity value missing from its line",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetEntityText("{\n\"classname\"\n}\n"); }); },
	     "Line 2 is incomplete"},
	    {"unknown variable in the entity text",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetEntityText("{\n\"a\" $nothing$\n}\n"); }); },
	     "unknown variable token \"nothing\" in memory buffer"},
	    {"face texture info outside its lump",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetLump(COMPILED_LUMP_TEXTURE_INFO, ""); }); },
	     "face 0 points outside its lump"},
	    {"surface edge outside the edges",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetLump(COMPILED_LUMP_SURFEDGES, LumpBytesI32({1, 2, 3, 4, 5, 6, 7, -99})); }); },
	     "surface edge 7 points outside its lump"},
	    {"edge vertex outside the vertices",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetLump(COMPILED_LUMP_VERTICES, std::string(12 * 5, '\0')); }); },
	     "edge 5 points outside its lump"},
	    {"string table offset outside the string data",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetLump(COMPILED_LUMP_STRING_TABLE, LumpBytesI32({0, 1000})); }); },
	     "string table entry 1 points outside its lump"},
	    {"texture data name outside the string table",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetLump(COMPILED_LUMP_STRING_TABLE, LumpBytesI32({0})); }); },
	     "texture data 1 points outside its lump"},
	    {"face brush outside the brushes",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetLump(COMPILED_LUMP_BRUSHES, ""); }); },
	     "face-to-brush list 0 points outside its lump"},
	    {"brush index outside the brushes",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetLump(COMPILED_LUMP_BRUSH_INDICES, std::string("\x00\x00\x07\x00", 4)); }); },
	     "brush index 1 points outside its lump"},
	    {"face-to-brush lists not one per face",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetLump(COMPILED_LUMP_FACE_BRUSHES, std::string("\x01\x00\x00\x00", 4)); }); },
	     "face-to-brush list 1 points outside its lump"},
	    {"face-to-brush run outside the brush index list",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetLump(COMPILED_LUMP_FACE_BRUSHES, std::string("\x01\x00\x00\x00\x02\x00\x01\x00", 8)); }); },
	     "face-to-brush list 1 points outside its lump"},
	    {"primitive outside the primitive indices",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetLump(COMPILED_LUMP_PRIMITIVE_INDICES, std::string(4, '\0')); }); },
	     "primitive 0 points outside its lump"},
	    {"face primitive outside the primitives",
	     [] { return BspRefusalWith([](CCompiledMapWriter& w) { w.SetLump(COMPILED_LUMP_PRIMITIVES, ""); }); },
	     "face 1 points outside its lump"},
	    {"face displacement outside the displacements",
	     []
	     {
		     return BspRefusalWith(
		         [](CCompiledMapWriter& w)
		         {
			         bsptest::FaceDesc_t face = Square();
			         // The base map has no displacements, so even index 0 is out of range. The
			         // face is added third and is therefore reported as face 2.
			         face.m_nDispInfo = 0;
			         w.AddFace(face);
		         });
	     },
	     "face 2 points outside its lump"},
	};
	for (const BspRefusalCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		// Something loaded first, so an empty reader afterwards shows the refusal emptied it.
		ASSERT_TRUE(LoadBytes(BspRefusalBaseMap().Build()));
		// Emptied after the good load and before the damaged one, so the message looked for below
		// can only come from the refusal.
		m_Log.m_Text.clear();
		EXPECT_FALSE(LoadBytes(c.m_Make()));
		// Covers the tables, the raw lumps, the entities and the game lumps, so a load that stops
		// halfway may not leave behind what it had already read.
		EXPECT_TRUE(ReaderIsEmpty());
		EXPECT_TRUE(m_Log.Contains(c.m_pMessage)) << m_Log.All();
	}
}

TEST_F(BspReaderTest, NullOrNegativeImageIsRefused)
{
	// The length is a plausible 10, so the null pointer alone has to cause the refusal.
	EXPECT_FALSE(CompiledMapReader::LoadCompiledMapFromMemory(nullptr, 10, "x", ""));
	const std::string bytes = BspRefusalBaseMap().Build();
	// The other way round: the image is valid and only the length is wrong.
	EXPECT_FALSE(CompiledMapReader::LoadCompiledMapFromMemory(bytes.data(), -1, "x", ""));
	EXPECT_TRUE(ReaderIsEmpty());
}
