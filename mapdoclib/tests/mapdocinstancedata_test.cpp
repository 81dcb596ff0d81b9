// A document keeps its per-placement data across a save and a load of its map file.
#include "mapfiletestsupport.h"

#include <gtest/gtest.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/nodes/mapworld.h>

namespace
{
class MapDocInstanceDataTest : public MapFileTest
{
};

TEST_F(MapDocInstanceDataTest, RecordsSurviveSaveAndLoadAndLeaveNoElementsInMemory)
{
	const std::string path = MapPath("instancedata.zmap");
	// Kept outside the block because the node goes away with its document; the id is what finds
	// its counterpart after the load.
	int32 nodeId = -1;
	{
		CMapDoc doc;
		ASSERT_TRUE(doc.NewMap(path.c_str()));
		ASSERT_NE(doc.GetNodeInstanceDataStore(), nullptr);
		CMapNode* node =
			g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("MapNode", "painted", doc.GetFileId()));
		ASSERT_NE(node, nullptr);
		doc.AddObject(node);
		nodeId = node->GetNodeID();
		CNodeInstanceData* record = doc.GetNodeInstanceDataStore()->GetOrCreate(node, CMapInstancePath());
		ASSERT_NE(record, nullptr);
		record->GetVertexColors().AddToTail(Vector4D(0.5f, 1.0f, 0.0f, 1.0f));
		record->GetVertexPositions().AddToTail(Vector(1, 2, 3));

		// The second pass saves a document that has already been saved once, so elements left over
		// from the first save would show in the count below or as a second color after the load.
		for (int pass = 0; pass < 2; ++pass)
		{
			EXPECT_EQ(GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false), MAP_FILE_SAVE_OK) << pass;
			EXPECT_EQ(doc.GetRootElement()->m_NodeInstanceData.Count(), 0) << "the array is filled only while saving";
		}
	}
	CMapDoc loaded;
	ASSERT_TRUE(loaded.LoadMap(path.c_str()));
	ASSERT_NE(loaded.GetWorld(), nullptr);
	CMapNode* node = loaded.GetWorld()->FindNodeByNodeID(nodeId);
	ASSERT_NE(node, nullptr);
	CNodeInstanceData* record = loaded.GetNodeInstanceDataStore()->Find(node, CMapInstancePath());
	ASSERT_NE(record, nullptr);
	ASSERT_EQ(record->GetVertexColors().Count(), 1);
	// A color channel comes back cut down to a whole step of 1/255, not rounded: 0.5 * 255 = 127.5
	// becomes 127, which reads back as 127 / 255, about 0.498.
	EXPECT_FLOAT_EQ(record->GetVertexColors()[0].x, 127.0f / 255.0f);
	EXPECT_EQ(record->GetVertexPositions().Count(), 1);
	EXPECT_EQ(loaded.GetRootElement()->m_NodeInstanceData.Count(), 0);
}
} // namespace
