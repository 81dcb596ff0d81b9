// The opaque data blob: its saved attributes, copying, description, and the two side files (with the paths it refuses
// to hand out).
#include "mapdoctestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/mapnodedataprovider.h>
#include <mapdoclib/instances/mapopaquedatablob.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each test starts with a document of its own, whose file id Blob needs to create nodes. Blobs
// stay outside the document's tree unless a test adds them itself; most tests call the blob
// directly, and one goes through the adapter.
class MapOpaqueDataBlobTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	// The byte count comes from the string's size and not from a terminator, so the data may hold
	// zero bytes anywhere.
	CMapOpaqueDataBlob* Blob(const std::string& bytes, const char* path)
	{
		CMapOpaqueDataBlob* blob = CMapOpaqueDataBlob::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		EXPECT_NE(blob, nullptr);
		blob->SetData(bytes.data(), int(bytes.size()), path);
		return blob;
	}
	// Copies from the buffer's start up to the put position, so a comparison covers exactly the
	// bytes written, zeros included.
	static std::string Contents(const MapNodeAuxiliaryFile_t& file)
	{
		return std::string(static_cast<const char*>(file.m_Content.Base()), size_t(file.m_Content.TellPut()));
	}
};
} // namespace

TEST_F(MapOpaqueDataBlobTest, IdentityAndSavedAttributes)
{
	// The length of 3 is needed: built from the bare literal, the string would stop at the zero
	// and hold one byte.
	CMapOpaqueDataBlob* blob = Blob(std::string("\x01\x00\x02", 3), "maps/x/detail.dat");
	EXPECT_STREQ(blob->GetMapClassName(), "CMapOpaqueDataBlob");
	// The lower-case spelling checks that the class lookup by name ignores case.
	EXPECT_TRUE(blob->IsKindOfMapClassByName("cmapopaquedatablob"));
	EXPECT_STREQ(blob->GetMapClassInfo()->GetBaseClassName(), "CMapNode");
	// The depth counts steps up to the ancestor: 1 is the direct base, and DmElement at 4 leaves
	// two types between it and MapNode.
	EXPECT_EQ(blob->GetInheritanceDepth(g_pDataModel->GetSymbol("MapNode")), 1);
	EXPECT_EQ(blob->GetInheritanceDepth(g_pDataModel->GetSymbol("DmElement")), 4);
	const CDmAttribute* data = blob->CDmElement::FindAttribute("data");
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data->GetType(), AT_UINT8_ARRAY);
	EXPECT_EQ(blob->GetDataSize(), 3);
	EXPECT_EQ(blob->GetData()[1], 0);
	EXPECT_STREQ(blob->GetValue<CUtlSymbolLarge>("path").String(), "maps/x/detail.dat");
	// The text is the path, the byte count and a line end.
	EXPECT_STREQ(blob->GetDescription(), "Opaque Data: maps/x/detail.dat 3\n");
	// Null data and a null path clear the blob. The path then reads as empty text, which leaves
	// two spaces side by side before the 0.
	blob->SetData(nullptr, 0, nullptr);
	EXPECT_STREQ(blob->GetDescription(), "Opaque Data:  0\n");
}

TEST_F(MapOpaqueDataBlobTest, CopyingTakesBytesAndPathOnlyFromABlob)
{
	CMapOpaqueDataBlob* source = Blob("abc", "a/b.dat");
	// The copy starts with no bytes and no path, so what it holds afterwards can only come from
	// the source.
	CMapOpaqueDataBlob* copy = Blob("", "");
	copy->CopyFrom(source, 0);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->GetData()), size_t(copy->GetDataSize())), "abc");
	EXPECT_STREQ(copy->GetPath(), "a/b.dat");
	CMapNode* plain = MakeNode("CMapTestNode", "plain");
	plain->SetOrigin(Vector(4, 5, 6));
	// A plain node has no bytes or path to give. The shared node values such as the origin are
	// still copied, and the three bytes from the earlier copy stay.
	copy->CopyFrom(plain, 0);
	EXPECT_EQ(copy->GetDataSize(), 3);
	EXPECT_EQ(copy->GetOrigin(), Vector(4, 5, 6));
}

TEST_F(MapOpaqueDataBlobTest, TheBytesAndTheOriginFileAreHandedOutBesideEachOther)
{
	// Text handling would damage these bytes: a terminated string ends at the first one, and
	// line-end translation changes the last two.
	CMapOpaqueDataBlob* blob = Blob(std::string("\x00\xFF\r\n", 4), "maps/x/detail.dat");
	blob->SetOrigin(Vector(1, 2, 3));
	CUtlVector<MapNodeAuxiliaryFile_t> files;
	blob->SerializeAuxiliaryDataFiles(nullptr, &files, true);
	// Asserted, since the lines below index both entries. The data file comes first and the origin
	// file second.
	ASSERT_EQ(files.Count(), 2);
	EXPECT_STREQ(files[0].m_Path.Get(), "maps/x/detail.dat");
	EXPECT_EQ(Contents(files[0]), std::string("\x00\xFF\r\n", 4));
	EXPECT_FALSE(files[0].m_Content.IsText());
	EXPECT_STREQ(files[1].m_Path.Get(), "maps/x/detail.kv3");
	// The whole text is compared, so the spacing and the six decimals are part of what must not
	// change.
	EXPECT_EQ(Contents(files[1]),
		"origin  {   \"x\" \"1.000000\"  \"y\" \"2.000000\"  \"z\" \"3.000000\" }");
	EXPECT_TRUE(files[1].m_Content.IsText());
	for (const MapNodeAuxiliaryFile_t& file : files)
	{
		EXPECT_STREQ(file.m_Name.Get(), "");
		EXPECT_EQ(file.m_nFlag, 0);
		EXPECT_TRUE(file.m_bWritten);
	}
}

TEST_F(MapOpaqueDataBlobTest, ADataFileThatHasTheOriginFilesNameKeepsItsBytesAndGetsNoOriginFile)
{
	// The origin file takes the data file's name with ".kv3": a data file named so would be written over by the text.
	for (const char* path : {"maps/x/detail.kv3", "maps/x/DETAIL.KV3", "detail.Kv3"})
	{
		// A new capture for each path, so a message left by an earlier path cannot satisfy the
		// check.
		testsupport::CLogCapture log;
		CUtlVector<MapNodeAuxiliaryFile_t> files;
		// The clash is found without regard to case: "maps/x/DETAIL.KV3" would get the origin file
		// "maps/x/DETAIL.kv3", which is the same file where the file system ignores case. The data
		// file is kept and the origin file dropped, with a log message naming the path.
		Blob(std::string("\x01\x02", 2), path)->SerializeAuxiliaryDataFiles(nullptr, &files, false);
		ASSERT_EQ(files.Count(), 1) << path;
		EXPECT_STREQ(files[0].m_Path.Get(), path);
		EXPECT_EQ(Contents(files[0]), std::string("\x01\x02", 2)) << path;
		EXPECT_TRUE(log.Has(path) && log.Has("origin file")) << log.All();
	}
	// Another extension is no clash.
	CUtlVector<MapNodeAuxiliaryFile_t> files;
	// Only the last extension is replaced, so ".dat" becomes ".kv3" and the result still differs
	// from the data file's name.
	Blob("x", "maps/x/detail.kv3.dat")->SerializeAuxiliaryDataFiles(nullptr, &files, false);
	ASSERT_EQ(files.Count(), 2);
	EXPECT_STREQ(files[1].m_Path.Get(), "maps/x/detail.kv3.kv3");
}

// The map builder reaches the side files only through the node's adapter, so they must cross it byte for byte.
TEST_F(MapOpaqueDataBlobTest, TheAdapterHandsOutBothSideFilesWithTheirExactBytes)
{
	// Zeros at the start, in the middle and at the end show a cut at any of these places.
	const std::string bytes("\x00\x01\x00\xFF\r\n\x00", 7);
	CMapOpaqueDataBlob* blob = Blob(bytes, "maps/x/detail.dat");
	blob->SetOrigin(Vector(-1.5f, 0, 8));
	m_pDoc->AddObject(blob, nullptr);

	CMapNodeDataProviderSet adapters;
	IDravikMapNode* adapter = adapters.Get(blob);
	ASSERT_NE(adapter, nullptr);
	CUtlVector<MapNodeAuxiliaryFile_t> files;
	adapter->SerializeAuxiliaryDataFiles(nullptr, &files, false);
	ASSERT_EQ(files.Count(), 2);
	EXPECT_STREQ(files[0].m_Path.Get(), "maps/x/detail.dat");
	EXPECT_EQ(Contents(files[0]), bytes);
	EXPECT_FALSE(files[0].m_Content.IsText());
	EXPECT_STREQ(files[1].m_Path.Get(), "maps/x/detail.kv3");
	EXPECT_EQ(Contents(files[1]), "origin  {   \"x\" \"-1.500000\"  \"y\" \"0.000000\"  \"z\" \"8.000000\" }");
	EXPECT_TRUE(files[1].m_Content.IsText());
}

TEST_F(MapOpaqueDataBlobTest, ABlobWithoutBytesHandsOutNothing)
{
	CUtlVector<MapNodeAuxiliaryFile_t> files;
	// The path is an accepted one, so the missing bytes alone keep both files back, the origin
	// file included.
	Blob("", "maps/x/detail.dat")->SerializeAuxiliaryDataFiles(nullptr, &files, false);
	EXPECT_EQ(files.Count(), 0);
}

TEST(MapOpaqueDataBlobPaths, TheOriginFileReplacesTheLastComponentsExtensionOnly)
{
	struct Case_t
	{
		const char* m_pPath;
		const char* m_pOrigin;
	};
	// A dot counts as the start of an extension only after the last slash or backslash, and not as
	// the first character of the name. So "maps/x.y/detail" and "a/.hidden" get ".kv3" appended,
	// while "a/b.c.d" loses just ".d".
	const Case_t cases[] = {
		{"maps/x/detail.dat", "maps/x/detail.kv3"},
		{"maps/x.y/detail", "maps/x.y/detail.kv3"},
		{"detail", "detail.kv3"},
		{"a/b.c.d", "a/b.c.kv3"},
		{"a/.hidden", "a/.hidden.kv3"},
		{"/detailsystem/detailgrass_1.zdetail", "/detailsystem/detailgrass_1.kv3"},
		{"maps\\x.y\\detail", "maps\\x.y\\detail.kv3"},
	};
	for (const Case_t& c : cases)
	{
		CUtlString origin;
		MakeBlobOriginPath(c.m_pPath, &origin);
		EXPECT_STREQ(origin.Get(), c.m_pOrigin) << c.m_pPath;
	}
}

TEST_F(MapOpaqueDataBlobTest, OnlyPathsLeavingTheConsumersRootOrNamingNoFileAreRefused)
{
	struct Case_t
	{
		const char* m_pPath;
		bool m_bSafe;
	};
	// What counts is where the path ends up. "maps/../detail.dat" goes one folder down and one
	// back up, which stays at the root; a second ".." would climb above it. One leading separator
	// is accepted, but two name a server, and a drive letter is refused even after a slash. A path
	// ending in a separator, "." or ".." names no file.
	const Case_t cases[] = {
		{"maps/x/detail.dat", true},
		{"detail.dat", true},
		{"maps/x.y/detail", true},
		// Rooted at the map's side folder, as the converter names detail data.
		{"/detailsystem/detailgrass_1.zdetail", true},
		{"\\detailsystem\\detailgrass_1.zdetail", true},
		{"maps\\x\\detail.dat", true},
		{"maps//detail.dat", true},
		{"maps/./detail.dat", true},
		{"maps/../detail.dat", true},
		{"", false},
		{"/", false},
		{"../detail.dat", false},
		{"/../detail.dat", false},
		{"maps/../../detail.dat", false},
		{"maps\\..\\..\\detail.dat", false},
		{"maps/..", false},
		{"maps/.", false},
		{"//server/share/detail.dat", false},
		{"\\\\server\\share\\detail.dat", false},
		{"C:/detail.dat", false},
		{"c:detail.dat", false},
		{"/c:/detail.dat", false},
		{"maps/x/", false},
	};
	for (const Case_t& c : cases)
	{
		EXPECT_EQ(IsSafeBlobPath(c.m_pPath), c.m_bSafe) << c.m_pPath;
		testsupport::CLogCapture log;
		CUtlVector<MapNodeAuxiliaryFile_t> files;
		// A refused path can still be set on a blob. The refusal comes when the files are asked
		// for, and then neither file is handed out.
		Blob("bytes", c.m_pPath)->SerializeAuxiliaryDataFiles(nullptr, &files, false);
		EXPECT_EQ(files.Count(), c.m_bSafe ? 2 : 0) << c.m_pPath;
		// The comparison works both ways: a refused path must be logged, and an accepted one must
		// not be.
		EXPECT_EQ(log.Has("does not name a file inside the map's folder"), !c.m_bSafe) << c.m_pPath;
		// The stored text stays as it was given, and is the data file's path.
		EXPECT_STREQ(Blob("x", c.m_pPath)->GetPath(), c.m_pPath);
		// The count is tested again because a failed EXPECT above does not stop the loop, and
		// files[0] needs an entry.
		if (c.m_bSafe && files.Count() == 2)
		{
			EXPECT_STREQ(files[0].m_Path.Get(), c.m_pPath);
		}
	}
}
