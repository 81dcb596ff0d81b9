// Previews of a smart-prop node's stored vertex data (one per stored model and material group, refreshed only where
// streams changed) and the per-draw-call stream entries of a model part's build record.
#include "smartpropinstancetestsupport.h"

#include <gtest/gtest.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <mapdoclib/smartprop/smartpropvertexpreviews.h>
#include <mapdoclib/smartprop/smartpropvertexstreams.h>

// Fixture with one crates node in a document. Tests put data straight into the node's store with
// Store, then call SyncModelVertexPreviews and look at the result with Previews. Storing alone
// changes no preview, so every check of new data needs a sync before it.
class SmartPropPreviewTest : public SmartPropInstanceTest
{
protected:
	void SetUp() override
	{
		SmartPropInstanceTest::SetUp();
		m_pCrateResource = m_Resources.Get("models/props/crate.zmdl");
		// The document has to exist before the node, which is made with the document's file id and
		// added to it.
		NewDocument();
		m_pNode = AddSmartProp("crates", "smartprops/crates.zsmart");
	}
	// Stores a stream for a model under an element path of the node.
	SmartPropModelVertexData_t* Store(const SmartPropElementPath_t& path, const char* model, const char* stream,
		int32 mesh, int32 drawCall, int count)
	{
		CMapSmartProp::VertexDataStore_t& store = m_pNode->GetVertexDataStoreForModify();
		// Calls with the same path share one list, so an element can hold data of several models.
		// The list is made on the first call.
		int slot = store.Find(path);
		if (slot < 0)
			slot = store.Insert(path, new CUtlVector<SmartPropModelVertexData_t*>);
		// Each call appends a new record, even for a model the list already has, so call it once
		// per path and model. To change data later, update the streams of the returned record.
		SmartPropModelVertexData_t* record = new SmartPropModelVertexData_t;
		record->m_ModelName.SetName(model);
		std::vector<Vector4D> values(size_t(count), Vector4D(0.25f, 0.5f, 0.75f, 1.0f));
		AddOrUpdateVertexStream(record->m_Streams, stream, mesh, drawCall, values.data(), count);
		store.Element(slot)->AddToTail(record);
		return record;
	}
	const CUtlVector<SmartPropVertexDataOverride_t*>* Previews(const SmartPropElementPath_t& path)
	{
		// Find gives a negative index for a path without previews, which the callers see as null.
		const int i = m_pNode->GetVertexDataOverrides().Find(path);
		return i >= 0 ? m_pNode->GetVertexDataOverrides().Element(i) : nullptr;
	}
	static SmartPropElementPath_t Path(int32 a, int32 b = -1)
	{
		SmartPropElementPath_t path;
		path.AddToTail(a);
		// A negative second id is left out: Path(1) is [ 1 ] and Path(1, 4) is [ 1, 4 ].
		if (b >= 0)
			path.AddToTail(b);
		return path;
	}

	ToolResource_t* m_pCrateResource = nullptr;
	CMapSmartProp* m_pNode = nullptr;
};

TEST_F(SmartPropPreviewTest, PreviewsWaitForTheModelAndFollowItsMaterialGroups)
{
	ASSERT_NE(m_pNode, nullptr);
	// The groups "default" (the model's own materials), "rusty" and "painted" (each replacing m0_1).
	modeltest::SetReplacingMaterialGroups(*m_pCrate,
		{{"rusty", {{"materials/m0_1.zmat", "materials/rusty.zmat"}}},
			{"painted", {{"materials/m0_1.zmat", "materials/painted.zmat"}}}},
		modeltest::SharedTestMaterials());
	Store(Path(1), "models/props/crate.zmdl", "PerVertexLighting", 0, 1, 6);
	// Stored data under something that is not a model is ignored.
	Store(Path(2), "materials/m0_0.zmat", "PerVertexLighting", 0, 0, 4);

	// The data is stored but the crate's resource is not loaded yet, so this sync makes nothing.
	// The next one, after the status change, picks up the same data without it being stored again.
	m_pNode->SyncModelVertexPreviews();
	EXPECT_EQ(Previews(Path(1)), nullptr);

	m_pCrateResource->m_nStatus = TOOL_RESOURCE_STATUS_LOADED;
	m_pNode->SyncModelVertexPreviews();
	const CUtlVector<SmartPropVertexDataOverride_t*>* previews = Previews(Path(1));
	ASSERT_NE(previews, nullptr);
	ASSERT_EQ(previews->Count(), 3);
	// The model's own materials come first, under the empty name and not "default"; the added
	// groups follow in the order they were set.
	const char* names[3] = {"", "rusty", "painted"};
	for (int g = 0; g < 3; ++g)
	{
		const SmartPropVertexDataOverride_t* preview = (*previews)[g];
		EXPECT_STREQ(preview->m_GroupName.Get() ? preview->m_GroupName.Get() : "", names[g]);
		const OverrideVertexBuffer_t* buffer = preview->m_pData->FindVertexBuffer(0, 1, "PerVertexLighting");
		ASSERT_NE(buffer, nullptr) << g;
		// Six vectors of four 4-byte floats: 6 * 16 = 96 bytes.
		EXPECT_EQ(buffer->m_Bytes.Count(), 6 * 16);
		EXPECT_EQ(preview->m_nBufferUpdates, 1);
	}
	// The buffer carries the draw call's material through the group's remapping.
	EXPECT_STREQ((*previews)[1]->m_pData->FindVertexBuffer(0, 1, "PerVertexLighting")->m_Material.Get(), "materials/rusty.zmat");
	EXPECT_STREQ((*previews)[0]->m_pData->FindVertexBuffer(0, 1, "PerVertexLighting")->m_Material.Get(), "materials/m0_1.zmat");
	EXPECT_EQ(Previews(Path(2)), nullptr);

	// A group match wins over the ungrouped preview; an unknown group falls back to it.
	const CResourceNameTyped crate = (*previews)[0]->m_ModelName;
	// "Painted" finds the group "painted", so group names match without regard to letter case.
	EXPECT_EQ(m_pNode->FindVertexDataOverride(Path(1), crate, "Painted"), (*previews)[2]);
	EXPECT_EQ(m_pNode->FindVertexDataOverride(Path(1), crate, "unknown"), (*previews)[0]);
	EXPECT_EQ(m_pNode->FindVertexDataOverride(Path(7), crate, ""), nullptr);
}

TEST_F(SmartPropPreviewTest, OnlyChangedStreamsAreUploadedAgainAndRemovedDataDropsItsPreviews)
{
	ASSERT_NE(m_pNode, nullptr);
	m_pCrateResource->m_nStatus = TOOL_RESOURCE_STATUS_LOADED;
	SmartPropModelVertexData_t* record = Store(Path(1, 4), "models/props/crate.zmdl", "PerVertexLighting", 0, 0, 4);
	// A stream without values still counts as one upload, so the first sync makes two: one for
	// each stream.
	AddOrUpdateVertexStream(record->m_Streams, "Other", 1, 0, nullptr, 0);
	m_pNode->SyncModelVertexPreviews();
	ASSERT_NE(Previews(Path(1, 4)), nullptr);
	// This pointer is kept over the next two syncs, which update the preview in place. It is not
	// used after the data is cleared, when the previews are gone.
	SmartPropVertexDataOverride_t* preview = (*Previews(Path(1, 4)))[0];
	EXPECT_EQ(preview->m_nBufferUpdates, 2);

	// No stream changed since the last sync, so the count stays at 2.
	m_pNode->SyncModelVertexPreviews();
	EXPECT_EQ(preview->m_nBufferUpdates, 2);

	const Vector4D changed[4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}};
	// Same mesh, draw call and name, so the existing stream is updated. The sync then uploads this
	// one and leaves "Other" alone: 2 + 1 = 3.
	AddOrUpdateVertexStream(record->m_Streams, "PerVertexLighting", 0, 0, changed, 4);
	m_pNode->SyncModelVertexPreviews();
	EXPECT_EQ(preview->m_nBufferUpdates, 3);
	const OverrideVertexBuffer_t* buffer = preview->m_pData->FindVertexBuffer(0, 0, "PerVertexLighting");
	ASSERT_NE(buffer, nullptr);
	Vector4D last;
	// The fourth vector starts at byte 3 * 16 = 48. It is copied out because the buffer holds
	// plain bytes.
	memcpy(&last, buffer->m_Bytes.Base() + 3 * 16, 16);
	EXPECT_EQ(last, changed[3]);

	m_pNode->ClearVertexData();
	// Clearing empties the stored data; the previews are dropped by the sync that follows.
	m_pNode->SyncModelVertexPreviews();
	EXPECT_EQ(Previews(Path(1, 4)), nullptr);
	EXPECT_EQ(m_pNode->GetVertexDataOverrides().Count(), 0);
}

TEST_F(SmartPropPreviewTest, BuildStreamsGroupNodeStoredBeforeInstanceHeldPerDrawCall)
{
	ASSERT_NE(m_pNode, nullptr);
	// The pass evaluates the node and gives it the instance whose parts and items are read below.
	RunProceduralPass();
	CMapSmartPropInstance* instance = m_pNode->GetOwnInstance();
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(instance->GetItemCount(), 2);
	const SmartPropPart_t* crate = instance->GetPart(0);
	// Stored under the part's own element path, since that path and the model name decide which
	// stored data belongs to a part.
	Store(crate->m_ElementPath, "models/props/crate.zmdl", "Painted", 0, 1, 6);
	// Another model's data under the same element is not this part's.
	Store(crate->m_ElementPath, "models/props/barrel.zmdl", "Elsewhere", 0, 0, 5);
	std::vector<Vector4D> values(18, Vector4D(1, 0, 0, 1));
	ASSERT_TRUE(instance->SetPerVertexData(SMARTPROP_PER_VERTEX_STORE, values.data(), 18));

	CUtlVector<ModelDrawCallStreams_t> entries;
	instance->CollectModelVertexStreams(*crate, instance->GetItem(0), entries);
	// The node's data opens (0, 1). The instance's values are split over (0, 0), (0, 1) and (1,
	// 0), and the middle one joins the entry already there: three entries, not four. The barrel's
	// "Elsewhere" would show up as a further stream on (0, 0).
	ASSERT_EQ(entries.Count(), 3);
	// First seen: the node's (0, 1), then the instance's (0, 0) and (1, 0).
	EXPECT_EQ(entries[0].m_nMeshIndex, 0);
	EXPECT_EQ(entries[0].m_nDrawCall, 1);
	EXPECT_STREQ(entries[0].m_MaterialName.Get(), "materials/m0_1.zmat");
	ASSERT_EQ(entries[0].m_Streams.Count(), 2);
	EXPECT_STREQ(entries[0].m_Streams[0].m_Name.Get(), "Painted");
	// Within an entry the node's stream comes before the instance's. Six of the 18 instance values
	// fall to this draw call.
	EXPECT_STREQ(entries[0].m_Streams[1].m_Name.Get(), "PerVertexLighting");
	EXPECT_EQ(entries[0].m_Streams[1].m_Data.Count(), 6);
	EXPECT_EQ(entries[1].m_nDrawCall, 0);
	EXPECT_EQ(entries[2].m_nMeshIndex, 1);

	// Without item nothing is written.
	CUtlVector<ModelDrawCallStreams_t> none;
	instance->CollectModelVertexStreams(*crate, nullptr, none);
	EXPECT_EQ(none.Count(), 0);
}
