// The compiled-map geometry pass: the map modes, referenced maps, displacement blend lists and the detail lump.
#include "compiledfacestestsupport.h"

#include "../compiledgeometry.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapnodedataprovider.h>
#include <mapdoclib/instances/mapopaquedatablob.h>
#include <quarn1importlib/importsettings.h>
#include <zmftozmap/zmftozmap.h>

TEST_F(ZmfCompiledMapTest, GeometryPassRunsInModesOneAndThree)
{
	bsptest::CCompiledMapWriter writer;
	writer.AddFace(Square(0, 0, 0, "brick/wall"));
	writer.AddFace(Square(64, 0, 0, "brick/wall"));
	LoadCompiledMap(writer);
	struct Case_t
	{
		int m_nMode;
		bool m_bReferenced;
		bool m_bMerge;
		int m_nFaces;
	};
	const Case_t cases[] = {
	    {0, false, true, 0}, {1, false, true, 4}, {2, false, true, 0}, {3, false, true, 4},
	    // A referenced map is merged into its instance from the compiled map of the top map.
	    {1, true, true, 0}, {1, true, false, 4}, {3, true, false, 4},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "mode " << c.m_nMode << " referenced " << c.m_bReferenced);
		SetMapMode(c.m_nMode);
		SetMergeInstances(c.m_bMerge);
		CZMFtoZMAP converter;
		converter.m_bReferencedMap = c.m_bReferenced;
		converter.m_pDoc = NewDocument();
		converter.ConvertCompiledMapGeometry(converter.m_pDoc->GetWorld());
		const std::vector<CMapMesh*> meshes = MeshesUnder(converter.m_pDoc->GetWorld());
		EXPECT_EQ(FaceCountOf(meshes), c.m_nFaces);
		if (c.m_nFaces)
		{
			EXPECT_EQ(meshes.size(), 1u); // the two squares merged
		}
		converter.m_pDoc = nullptr;
	}
}

TEST_F(ZmfCompiledMapTest, BlendListsFollowTheDisplacementRecords)
{
	bsptest::CCompiledMapWriter writer;
	writer.AddDisplacement(2);
	writer.AddDisplacement(3, COMPILED_DISP_FLAG_HAS_BLEND);
	writer.AddDisplacement(31, COMPILED_DISP_FLAG_HAS_BLEND); // a power no grid is built for
	LoadCompiledMap(writer);
	SetMapMode(1);
	CZMFtoZMAP converter;
	converter.m_pDoc = NewDocument();
	converter.ConvertCompiledMapGeometry(converter.m_pDoc->GetWorld());
	// Again for the next map: the lists belong to this compiled map's records, not to every map of the run.
	converter.ConvertCompiledMapGeometry(converter.m_pDoc->GetWorld());
	ASSERT_EQ(converter.m_CompiledDispBlendLists.Count(), 3);
	// No lump supplies blend records, so even the flagged displacement's list stays empty.
	for (const CUtlVector<CompiledDispBlendRecord_t>& list : converter.m_CompiledDispBlendLists)
		EXPECT_EQ(list.Count(), 0);
	EXPECT_NE(Logged().find("Compiled displacement 2 has power 31; only powers 2 to 4 are converted"),
	          std::string::npos);
}

TEST_F(ZmfCompiledMapTest, DetailLumpOfTheLoadedCompiledMap)
{
	const void* data = nullptr;
	int32 size = -1;
	EXPECT_FALSE(FindCompiledDetailLump(&data, &size));
	EXPECT_EQ(data, nullptr);
	EXPECT_EQ(size, 0);
	for (int length : {92, 91})
	{
		SCOPED_TRACE(length);
		bsptest::CCompiledMapWriter writer;
		writer.AddGameLump(0x73707270, 10, std::string(12, '\x01'));
		writer.AddGameLump(COMPILED_GAME_LUMP_DETAIL, 4, std::string(length, '\x2a'));
		LoadCompiledMap(writer);
		ASSERT_TRUE(FindCompiledDetailLump(&data, &size));
		EXPECT_EQ(size, length);
		EXPECT_EQ(static_cast<const char*>(data)[length - 1], '\x2a');
	}
}

class ZmfDetailGrassDataTest : public ZmfCompiledMapTest
{
protected:
	// The opaque data blob under the document's "Q1 Detail Grass Data" group, or null.
	CMapOpaqueDataBlob* FindDetailGrassBlob() const
	{
		for (CMapNode* child : ZmfChildren(m_pDoc->GetWorld()))
		{
			if (!child || std::string(child->GetName()) != "Q1 Detail Grass Data")
				continue;
			const std::vector<CMapNode*> inside = ZmfChildren(child);
			return inside.size() == 1 ? dynamic_cast<CMapOpaqueDataBlob*>(inside[0]) : nullptr;
		}
		return nullptr;
	}
};

// The walk keeps a detail lump of at least 92 bytes in the document, under a group of its own, as a blob named after
// the map's detail file; a shorter lump is not kept.
TEST_F(ZmfDetailGrassDataTest, TheWalkStoresADetailLumpOfAtLeast92Bytes)
{
	SetMapMode(0);
	for (int length : {92, 91})
	{
		SCOPED_TRACE(length);
		bsptest::CCompiledMapWriter writer;
		writer.AddGameLump(COMPILED_GAME_LUMP_DETAIL, 4, std::string(length, '\x2a'));
		LoadCompiledMap(writer);
		m_pDoc.reset();
		CZMFtoZMAP converter;
		ASSERT_TRUE(WalkMap(converter, ZmfMapText("")));
		const CMapOpaqueDataBlob* blob = FindDetailGrassBlob();
		if (length < 92)
		{
			EXPECT_EQ(blob, nullptr);
			continue;
		}
		ASSERT_NE(blob, nullptr);
		EXPECT_EQ(blob->GetDataSize(), 92);
		EXPECT_EQ(blob->GetData()[91], '\x2a');
		EXPECT_STREQ(blob->GetPath(), "/detailsystem/detailgrass_1.zdetail");
	}
}

// The kept detail lump reaches the map builder as the map's side file, at the name the converter gives it (rooted at
// the map's side folder), with its origin file beside it.
TEST_F(ZmfDetailGrassDataTest, TheDetailLumpIsHandedOutAsTheMapsSideFile)
{
	SetMapMode(0);
	std::string lump(92, '\x2a');
	lump[0] = '\0';
	bsptest::CCompiledMapWriter writer;
	writer.AddGameLump(COMPILED_GAME_LUMP_DETAIL, 4, lump);
	LoadCompiledMap(writer);
	m_pDoc.reset();
	CZMFtoZMAP converter;
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("")));
	CMapOpaqueDataBlob* blob = FindDetailGrassBlob();
	ASSERT_NE(blob, nullptr);

	CMapNodeDataProviderSet adapters;
	IDravikMapNode* adapter = adapters.Get(blob);
	ASSERT_NE(adapter, nullptr);
	CUtlVector<MapNodeAuxiliaryFile_t> files;
	adapter->SerializeAuxiliaryDataFiles(nullptr, &files, false);
	ASSERT_EQ(files.Count(), 2) << Logged();
	EXPECT_STREQ(files[0].m_Path.Get(), "/detailsystem/detailgrass_1.zdetail");
	EXPECT_TRUE(files[0].m_bWritten);
	EXPECT_EQ(std::string(static_cast<const char*>(files[0].m_Content.Base()), size_t(files[0].m_Content.TellPut())), lump);
	EXPECT_STREQ(files[1].m_Path.Get(), "/detailsystem/detailgrass_1.kv3");
	EXPECT_TRUE(files[1].m_bWritten);
	EXPECT_EQ(Logged().find("does not name a file inside the map's folder"), std::string::npos);
}
