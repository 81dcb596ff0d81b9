// Per-placement data: keys, the store's two indexes, saving into elements and loading back.
#include "maptestfixture.h"

#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/nodeinstancedata.h>

#include <string>
#include <vector>

namespace
{
TEST(NodeIdListTest, FormatsAndParsesWithoutLengthLimit)
{
	MapNodeIdList_t ids;
	// The largest id, 1000000039, still fits an int32, and each id has ten digits, which gives the
	// 400 digits and 39 separators expected below.
	for (int32 i = 0; i < 40; ++i)
		ids.AddToTail(1000000000 + i);
	CUtlString text;
	FormatNodeIdList(ids, &text, '.');
	EXPECT_EQ(std::string(text.Get()).size(), 40u * 10u + 39u) << "no 256-character cut";
	MapNodeIdList_t back;
	EXPECT_TRUE(ParseNodeIdList(text.Get(), '.', &back));
	EXPECT_TRUE(back == ids);

	FormatNodeIdList(MapNodeIdList_t(), &text, '.');
	EXPECT_STREQ(text.Get(), "");

	// One text with the number of ids it should yield and the number of pieces between separators
	// that are not valid ids.
	struct Case_t
	{
		const char* m_text;
		int32 m_count;
		int32 m_skipped;
	};
	// Pieces are judged one by one and a bad one does not stop the rest: "2..3" yields 2 and 3 and
	// counts the gap as one skipped piece. A sign is accepted, while 99999999999 does not fit an
	// int32 and is skipped.
	const Case_t cases[] = {{"2.3.4", 3, 0}, {"7", 1, 0}, {"2.x.4", 2, 1}, {"", 0, 1}, {"a.b", 0, 2}, {"2..3", 2, 1},
		{"-5.6", 2, 0}, {"99999999999.1", 1, 1}};
	for (const Case_t& c : cases)
	{
		int32 skipped = -1;
		// The result is true as soon as one id was read, even if others were skipped. A caller
		// that needs the whole text to be valid has to look at the skipped count too.
		EXPECT_EQ(ParseNodeIdList(c.m_text, '.', &back, &skipped), c.m_count > 0) << c.m_text;
		// The same list is passed for every case, so this count also shows that parsing replaces
		// the earlier contents.
		EXPECT_EQ(back.Count(), c.m_count) << c.m_text;
		EXPECT_EQ(skipped, c.m_skipped) << c.m_text;
	}
}

// One call received by the sink: the node and the number of colours the record held at that
// moment.
struct AppliedLighting_t
{
	CMapNode* m_pNode;
	int32 m_nColors;
};

// Stands in for the receivers of lighting. The two entry points fill separate lists, so a test can
// tell lighting applied per placement from lighting stored on the node itself.
class RecordingSink : public INodeInstanceLightingSink
{
public:
	bool ApplyVertexLighting(CMapNode* node, const CMapInstancePath& /*path*/, const CNodeInstanceData& data) override
	{
		m_Applied.push_back({node, data.GetVertexColors().Count()});
		return true;
	}
	bool StoreVertexLightingOnNode(CMapNode* node, const CMapInstancePath& /*path*/,
		const CNodeInstanceData& data) override
	{
		m_StoredOnNodes.push_back({node, data.GetVertexColors().Count()});
		return true;
	}
	std::vector<AppliedLighting_t> m_Applied;
	std::vector<AppliedLighting_t> m_StoredOnNodes;
};

class NodeInstanceDataTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		// The base fixture comes first because the lines below use its world. The store needs the
		// document to resolve placements and the sink to hand out lighting.
		MapWorldTest::SetUp();
		m_Doc.SetWorld(m_pWorld);
		m_Store.SetDocument(&m_Doc);
		m_Store.SetLightingSink(&m_Sink);
		// The leaf sits two levels below the world, so its stored key has two ids, group first and
		// leaf second.
		m_pGroup = Add(m_pWorld, "group");
		m_pLeaf = Add(m_pGroup, "leaf");
	}
	void TearDown() override
	{
		// The order is the reverse of SetUp: records go first, then the document lets go of the
		// world, and only then does the base fixture clean up.
		m_Store.Clear();
		m_Doc.SetWorld(nullptr);
		MapWorldTest::TearDown();
	}
	CDmElement* Element(DmElementHandle_t handle) { return g_pDataModel->GetElement(handle); }
	// Elements made by Save or by a test belong to the test, which destroys them here. The list is
	// emptied so that no dead handles stay in it.
	void Destroy(CUtlVector<DmElementHandle_t>& elements)
	{
		for (DmElementHandle_t handle : elements)
			g_pDataModel->DestroyElement(handle);
		elements.RemoveAll();
	}

	CMapDoc m_Doc;
	CNodeInstanceDataStore m_Store;
	RecordingSink m_Sink;
	CMapNode* m_pGroup = nullptr;
	CMapNode* m_pLeaf = nullptr;
};

TEST_F(NodeInstanceDataTest, RecordsAreFoundThroughTheirPlacement)
{
	const CMapInstancePath direct;
	EXPECT_EQ(m_Store.Find(m_pLeaf, direct), nullptr) << "Find never creates";
	CNodeInstanceData* record = m_Store.GetOrCreate(m_pLeaf, direct);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(m_Store.GetOrCreate(m_pLeaf, direct), record);
	EXPECT_EQ(m_Store.Find(m_pLeaf, direct), record);
	EXPECT_NE(m_Store.GetOrCreate(m_pGroup, direct), record);
	EXPECT_EQ(m_Store.Count(), 2);

	// The stored key finds the record again and moves it to a new run-time path.
	MapNodeIdList_t key;
	// The stored key is made of node ids and is separate from the run-time path that Find uses. A
	// record is indexed under both.
	ASSERT_TRUE(CMapNode::BuildIdPathThroughInstances(m_pLeaf, &direct, &key));
	CMapNodeIdPath moved;
	moved.AddToTail(4242);
	// The key finds the existing record, whose run-time path is then replaced by the one passed
	// in. Both the path index and the record's own path have to change together, or Find would
	// still return it for the old placement.
	EXPECT_EQ(m_Store.GetOrCreateByKey(key, moved), record);
	EXPECT_EQ(m_Store.Find(m_pLeaf, direct), nullptr) << "the old path is no longer indexed";
	EXPECT_TRUE(record->GetIdPath() == moved);
}

TEST_F(NodeInstanceDataTest, SaveAndLoadRoundTripTheLighting)
{
	CNodeInstanceData* record = m_Store.GetOrCreate(m_pLeaf, CMapInstancePath());
	// Colours are saved as bytes: 0.999 x 255 = 254.7 becomes 254 and 0.5 x 255 = 127.5 becomes
	// 127.
	record->GetVertexColors().AddToTail(Vector4D(0.999f, 1.0f, 0.0f, 0.5f));
	record->GetVertexColors().AddToTail(Vector4D(2.0f, -1.0f, 0.25f, 1.0f));
	record->GetVertexPositions().AddToTail(Vector(1, 2, 3));
	record->GetVertexPositions().AddToTail(Vector(4, 5, 6));
	// Deliberately one normal against two colours, a mismatch that loading has to notice.
	record->GetVertexNormals().AddToTail(Vector(0, 0, 1));
	record->GetGenericDataForModify(false)->SetToEmptyTable();
	record->GetGenericDataForModify(false)->FindOrCreateMember("smartPropPartSet")->SetString("tall");

	CUtlVector<DmElementHandle_t> elements;
	// The second argument limits saving to generic data; false writes the lighting as well.
	m_Store.Save(&elements, false);
	ASSERT_EQ(elements.Count(), 1);
	CDmElement* element = Element(elements[0]);
	const std::string expectedName =
		std::to_string(m_pGroup->GetNodeID()) + "." + std::to_string(m_pLeaf->GetNodeID());
	EXPECT_EQ(element->GetName(), expectedName);
	EXPECT_STREQ(element->GetTypeString(), "CDmeNodeInstanceData");
	const CUtlVector<Color>& bytes = element->FindAttribute("vertexLightingData")->ArrayStorage<Color>();
	ASSERT_EQ(bytes.Count(), 2);
	EXPECT_EQ(bytes[0].r(), 254) << "0.999 truncates";
	EXPECT_EQ(bytes[0].g(), 255);
	EXPECT_EQ(bytes[0].a(), 127);
	EXPECT_EQ(bytes[1].r(), 255) << "values outside 0-1 stay inside the byte range";
	EXPECT_EQ(bytes[1].g(), 0);
	EXPECT_NE(element->FindAttribute("genericData"), nullptr);

	// A second store on the same document starts without records, so whatever it finds must have
	// come from the elements.
	CNodeInstanceDataStore loaded;
	loaded.SetDocument(&m_Doc);
	loaded.SetLightingSink(&m_Sink);
	loaded.Load(elements);
	CNodeInstanceData* back = loaded.Find(m_pLeaf, CMapInstancePath());
	ASSERT_NE(back, nullptr);
	ASSERT_EQ(back->GetVertexColors().Count(), 2);
	// The loaded value is the stored byte divided by 255, about 0.996 here, so a round trip is not
	// exact.
	EXPECT_FLOAT_EQ(back->GetVertexColors()[0].x, 254.0f / 255.0f);
	EXPECT_EQ(back->GetVertexPositions().Count(), 2);
	EXPECT_EQ(back->GetVertexNormals().Count(), 0) << "one normal for two colours is dropped";
	ASSERT_NE(back->GetGenericData(), nullptr);
	EXPECT_STREQ(const_cast<KeyValues3*>(back->GetGenericData())->FindMemberNoHint("smartPropPartSet")->GetString(),
		"tall");
	// Both stores share this sink, so a single entry also shows that creating and saving the
	// record applied nothing.
	ASSERT_EQ(m_Sink.m_Applied.size(), 1u) << "loading applies the record to its node";
	EXPECT_EQ(m_Sink.m_Applied[0].m_pNode, m_pLeaf);
	EXPECT_EQ(m_Sink.m_Applied[0].m_nColors, 2);
	loaded.Clear();
	Destroy(elements);
}

TEST_F(NodeInstanceDataTest, GenericOnlySavesWriteNoLighting)
{
	CNodeInstanceData* withData = m_Store.GetOrCreate(m_pLeaf, CMapInstancePath());
	withData->GetVertexColors().AddToTail(Vector4D(1, 1, 1, 1));
	withData->GetGenericDataForModify(false)->SetToEmptyTable();
	m_Store.GetOrCreate(m_pGroup, CMapInstancePath())->GetVertexColors().AddToTail(Vector4D(1, 1, 1, 1));

	CUtlVector<DmElementHandle_t> elements;
	m_Store.Save(&elements, true);
	// The group's record has colours but no generic data and still gets its element.
	ASSERT_EQ(elements.Count(), 2);
	int32 withGeneric = 0;
	for (DmElementHandle_t handle : elements)
	{
		CDmElement* element = Element(handle);
		// The colour array exists but is empty, so readers may look up the attribute without a
		// check for this element type.
		EXPECT_EQ(element->FindAttribute("vertexLightingData")->ArrayStorage<Color>().Count(), 0);
		withGeneric += element->FindAttribute("genericData") ? 1 : 0;
	}
	EXPECT_EQ(withGeneric, 1) << "a record without generic data writes none";
	Destroy(elements);
}

TEST_F(NodeInstanceDataTest, RecordsOfRemovedNodesAreNotWritten)
{
	m_Store.GetOrCreate(m_pLeaf, CMapInstancePath())->GetVertexColors().AddToTail(Vector4D(1, 1, 1, 1));
	m_Store.GetOrCreate(m_pGroup, CMapInstancePath());
	// The leaf is taken out of the tree but stays alive, which is why the test destroys its
	// element itself at the end.
	m_pGroup->RemoveChild(m_pLeaf, false);
	CUtlVector<DmElementHandle_t> elements;
	m_Store.Save(&elements, false);
	// Save writes only records whose node is still found in the document, so the leaf's lighting
	// is left out and the group's record remains.
	ASSERT_EQ(elements.Count(), 1);
	EXPECT_EQ(std::string(Element(elements[0])->GetName()), std::to_string(m_pGroup->GetNodeID()));
	EXPECT_EQ(m_Store.Count(), 2) << "the record stays in memory";
	Destroy(elements);
	g_pDataModel->DestroyElement(m_pLeaf->GetHandle());
}

TEST_F(NodeInstanceDataTest, LoadSkipsForeignElementsUnknownPlacementsAndNamesThatAreNotIds)
{
	// Has to exist before Load runs to catch the message about the bad name.
	testsupport::CLogCapture log;
	const DmFileHandle_t file = m_pWorld->GetFileId();
	const std::string leafKey = std::to_string(m_pGroup->GetNodeID()) + "." + std::to_string(m_pLeaf->GetNodeID());
	const std::string groupKey = std::to_string(m_pGroup->GetNodeID());
	CUtlVector<DmElementHandle_t> elements;
	auto add = [&](const char* type, const std::string& name) {
		const DmElementHandle_t handle = g_pDataModel->CreateElement(type, name.c_str(), file);
		elements.AddToTail(handle);
		return Element(handle);
	};
	// The name is a valid placement but the element type is wrong, so the type alone must rule it
	// out.
	add("DmElement", leafKey);
	add("CDmeNodeInstanceData", "9999");
	// With the letters dropped this would name the group, another placement.
	add("CDmeNodeInstanceData", groupKey + ".x");
	// Added last, so it is loaded only if the three rejected elements before it do not end the
	// loop.
	CDmElement* good = add("CDmeNodeInstanceData", leafKey);
	good->FindAttribute("vertexLightingData")->ArrayStorage<Color>().AddToTail(Color(255, 0, 0, 255));
	// Two positions against one colour: Load drops the positions but keeps the record and its
	// colour.
	good->FindAttribute("vertexLightingPositions")->ArrayStorage<Vector>().AddToTail(Vector(1, 1, 1));
	good->FindAttribute("vertexLightingPositions")->ArrayStorage<Vector>().AddToTail(Vector(2, 2, 2));

	m_Store.Load(elements);
	EXPECT_EQ(m_Store.Count(), 1);
	EXPECT_EQ(m_Store.Find(m_pGroup, CMapInstancePath()), nullptr);
	CNodeInstanceData* leaf = m_Store.Find(m_pLeaf, CMapInstancePath());
	ASSERT_NE(leaf, nullptr);
	EXPECT_EQ(leaf->GetVertexPositions().Count(), 0) << "two positions for one colour are dropped";
	EXPECT_TRUE(log.Has((groupKey + ".x").c_str())) << log.All();
	Destroy(elements);
}

TEST_F(NodeInstanceDataTest, StoreWithoutWorldDoesNothing)
{
	CNodeInstanceDataStore orphan;
	CUtlVector<DmElementHandle_t> elements;
	// A leftover entry shows that Save empties the output list even when it has nothing to write.
	elements.AddToTail(DMELEMENT_HANDLE_INVALID);
	orphan.Save(&elements, false);
	EXPECT_EQ(elements.Count(), 0);
	// Now a record exists, but without a document there is no world to find its node in, so Save
	// still writes nothing.
	orphan.GetOrCreate(m_pLeaf, CMapInstancePath());
	orphan.Save(&elements, false);
	EXPECT_EQ(elements.Count(), 0);
	orphan.ReapplyAll(0);
	EXPECT_TRUE(m_Sink.m_Applied.empty());
}

TEST_F(NodeInstanceDataTest, ReapplyHandsLightingToEveryPlacement)
{
	m_Store.GetOrCreate(m_pLeaf, CMapInstancePath())->GetVertexColors().AddToTail(Vector4D(1, 1, 1, 1));
	// This record has no colours, so it must not reach the sink.
	m_Store.GetOrCreate(m_pGroup, CMapInstancePath());
	m_Store.ReapplyAll(0);
	ASSERT_EQ(m_Sink.m_Applied.size(), 1u) << "only records with lighting reach the targets";
	EXPECT_EQ(m_Sink.m_Applied[0].m_pNode, m_pLeaf);
	m_pLeaf->SetVisible(false);
	m_Store.ReapplyAll(CNodeInstanceDataStore::REAPPLY_VISIBLE_ONLY);
	// Still the one entry from the first call: the leaf is hidden and was passed over this time.
	EXPECT_EQ(m_Sink.m_Applied.size(), 1u);
	EXPECT_TRUE(m_Sink.m_StoredOnNodes.empty()) << "a plain reapply keeps lighting per placement";
}

TEST_F(NodeInstanceDataTest, BakingReapplyStoresLightingOnTheNodes)
{
	m_Store.GetOrCreate(m_pLeaf, CMapInstancePath())->GetVertexColors().AddToTail(Vector4D(1, 1, 1, 1));
	// The flag sends each record to the other sink method in place of the usual one, not in
	// addition to it.
	m_Store.ReapplyAll(CNodeInstanceDataStore::REAPPLY_ONTO_NODES);
	EXPECT_TRUE(m_Sink.m_Applied.empty());
	ASSERT_EQ(m_Sink.m_StoredOnNodes.size(), 1u);
	EXPECT_EQ(m_Sink.m_StoredOnNodes[0].m_pNode, m_pLeaf);
	EXPECT_EQ(m_Sink.m_StoredOnNodes[0].m_nColors, 1);
}
} // namespace
