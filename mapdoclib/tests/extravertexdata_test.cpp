// Extra vertex data: the streams an entity keeps for its model's draw calls, written, found, removed, pruned,
// validated, copied, saved and exported.
#include "modelhelpertestsupport.h"

#include <movieobjects/dmevertexdata.h>

namespace
{
// Writes vertex fields through the model helper and then reads them back from the entity, which is
// where the data lives, so a test sees what a write, removal or prune really left behind. A stream
// is picked by mesh and draw call, and a field within it by name. The counts passed must match the
// box model: 4 and 6 vertices for draw calls 0 and 1 of mesh 0, and 3 for mesh 1. A write with
// another count is dropped without a word.
class ExtraVertexDataTest : public ModelHelperTest
{
protected:
	// The values rise by one per vertex from base: with base 1, vertex 0 holds x = 1 and vertex 5
	// holds x = 6. Nothing reports a refused write here, so callers look at Data() afterwards.
	void Write(int mesh, int drawCall, const char* name, int count, float base = 0.0f)
	{
		const std::vector<Vec4D<float>> values = Values(count, base);
		m_pHelper->SetExtraVertexField(mesh, drawCall, name, values.data(), count);
	}
	// Reads the entity directly and gives null when it has no data. The helper's
	// GetExtraVertexData() also drops streams that no longer belong, so tests use this one to see
	// the state as it stands.
	CDmExtraVertexData* Data() { return GetNodeExtraVertexData(m_pEntity); }
};

TEST_F(ExtraVertexDataTest, FirstWriteCreatesTheDataAndSecondFieldJoinsTheStream)
{
	// Static: a movable model keeps no baked lighting (see the pruning test).
	ASSERT_NE(MakeHelper({"models/box.mdl", "static"}), nullptr);
	EXPECT_EQ(Data(), nullptr);
	Write(0, 1, "PerVertexLighting", 6);
	CDmExtraVertexData* data = Data();
	ASSERT_NE(data, nullptr);
	ASSERT_EQ(data->GetStreamCount(), 1);
	// Same mesh and draw call as the write before, so the field must join that stream instead of
	// opening a second one.
	Write(0, 1, "VertexPaintBlendParams", 6);
	ASSERT_EQ(data->GetStreamCount(), 1);
	CDmExtraVertexStream* stream = data->FindStream(0, 1);
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(stream->GetMeshIndex(), 0);
	EXPECT_EQ(stream->GetDrawCallIndex(), 1);
	CDmeVertexData* vertexData = stream->GetVertexData();
	ASSERT_NE(vertexData, nullptr);
	EXPECT_EQ(vertexData->FieldCount(), 2);
	EXPECT_EQ(vertexData->VertexCount(), 6);
	// Identity indices, one value per vertex.
	const int field = vertexData->FindFieldIndex("vertexpaintblendparams");
	// The field is found in lower case here although it was written in mixed case.
	const CUtlVector<int>& indices = vertexData->GetIndexAttribute(field)->ArrayStorage<int>();
	ASSERT_EQ(indices.Count(), 6);
	EXPECT_EQ(indices[5], 5);
	// A field's state counts its changes, so a single write leaves it at 1.
	EXPECT_EQ(stream->GetFieldState(field), 1u);
	EXPECT_TRUE(m_pHelper->HasExtraVertexField(0, 1, "PerVertexLighting"));
	EXPECT_FALSE(m_pHelper->HasExtraVertexField(0, 0, "PerVertexLighting"));
	// The node's own record got a buffer per field.
	const CModelOverrideData* own = m_pHelper->FindInstanceData(CMapNodeIdPath());
	ASSERT_NE(own, nullptr);
	EXPECT_NE(own->FindVertexBuffer(0, 1, "PerVertexLighting"), nullptr);
}

TEST_F(ExtraVertexDataTest, AWriteOfTheWrongVertexCountChangesNothing)
{
	ASSERT_NE(MakeHelper(), nullptr);
	// Draw call 1 of mesh 0 has 6 vertices, so 5 values are refused; the next write has a mesh
	// index the model lacks.
	Write(0, 1, "PerVertexLighting", 5);
	Write(7, 0, "PerVertexLighting", 6);
	EXPECT_EQ(Data(), nullptr);
	// Not even an empty attribute may stay behind. The qualified call takes CDmElement's own
	// lookup, whatever a derived class declares under that name.
	EXPECT_EQ(m_pEntity->CDmElement::FindAttribute(kExtraVertexDataAttribute), nullptr);
}

TEST_F(ExtraVertexDataTest, RemovingAFieldKeepsAStreamWhoseOtherFieldsHoldData)
{
	ASSERT_NE(MakeHelper({"models/box.mdl", "static"}), nullptr);
	Write(0, 0, "PerVertexLighting", 4);
	Write(0, 0, "VertexPaintBlendParams", 4, 10.0f);
	Write(1, 0, "PerVertexLighting", 3);
	EXPECT_FALSE(m_pHelper->RemoveExtraVertexField(0, 0, "NoSuchField"));
	EXPECT_TRUE(m_pHelper->RemoveExtraVertexField(0, 0, "PerVertexLighting"));
	ASSERT_NE(Data(), nullptr);
	// The paint data is not lost with the lighting.
	EXPECT_TRUE(m_pHelper->HasExtraVertexField(0, 0, "VertexPaintBlendParams"));
	// Left are the paint of draw call (0, 0) and the lighting of (1, 0).
	EXPECT_EQ(Data()->GetStreamCount(), 2);
	// Three writes, one refused removal and one real removal came before, and only the real
	// removal counts as a release.
	EXPECT_EQ(m_pHelper->GetRenderObjectReleaseCount(), 1);

	// The last field with data takes its stream, the last stream the whole data, with its elements.
	const DmElementHandle_t vertexData = Data()->FindStream(1, 0)->GetVertexData()->GetHandle();
	EXPECT_TRUE(m_pHelper->RemoveExtraVertexField(1, 0, "PerVertexLighting"));
	// The handle was taken before the removal because the element's pointer must not be used once
	// it is destroyed, while a handle can still be asked.
	EXPECT_FALSE(IsAlive(vertexData));
	EXPECT_TRUE(m_pHelper->RemoveExtraVertexField(0, 0, "VertexPaintBlendParams"));
	EXPECT_EQ(Data(), nullptr);
	EXPECT_EQ(m_pEntity->CDmElement::FindAttribute(kExtraVertexDataAttribute), nullptr);
}

TEST_F(ExtraVertexDataTest, LegacyFieldDropsTheWholeData)
{
	ASSERT_NE(MakeHelper(), nullptr);
	Write(0, 0, "VertexPaintBlendParams", 4);
	CDmExtraVertexStream* stream = Data()->FindStream(0, 0);
	const DmElementHandle_t dataHandle = Data()->GetHandle();
	// Adds the field behind the helper's back, so nothing notices it until the data is next
	// fetched through the helper.
	stream->GetVertexData()->CreateField("TEXCOORD$1", AT_VECTOR2_ARRAY);
	// The fetch itself does the dropping: one legacy field costs the valid paint field too, and
	// the attribute goes with the data.
	EXPECT_EQ(m_pHelper->GetExtraVertexData(), nullptr);
	EXPECT_FALSE(IsAlive(dataHandle));
	EXPECT_EQ(m_pEntity->CDmElement::FindAttribute(kExtraVertexDataAttribute), nullptr);
}

TEST_F(ExtraVertexDataTest, PruningDropsLightingOfMovableModelsAndMissingMeshes)
{
	ASSERT_NE(MakeHelper({"models/box.mdl", "static"}), nullptr);
	Write(0, 0, "PerVertexLighting", 4);
	Write(0, 1, "VertexPaintBlendParams", 6);
	// Spelled with a small p, this is not lighting by the exact-name rule noted below, so its
	// stream can go only for its mesh index.
	Write(1, 0, "perVertexLighting", 3);
	ASSERT_EQ(Data()->GetStreamCount(), 3);
	// Points the stream of mesh 1 at mesh 5, which the box does not have.
	Data()->FindStream(1, 0)->SetIndices(5, 0);
	const DmElementHandle_t lighting = Data()->FindStream(0, 0)->GetHandle();

	// Lighting was kept only while the model was static; the fetch after this line does the
	// pruning.
	m_pHelper->SetFlags(m_pHelper->GetFlags() & ~MODELHELPER_STATIC);
	CDmExtraVertexData* data = m_pHelper->GetExtraVertexData();
	ASSERT_NE(data, nullptr);
	// Lighting goes (exact name), paint stays; the stream of mesh 5 goes; dropped streams are destroyed.
	ASSERT_EQ(data->GetStreamCount(), 1);
	EXPECT_NE(data->FindStream(0, 1), nullptr);
	EXPECT_FALSE(IsAlive(lighting));
}

TEST_F(ExtraVertexDataTest, ValidationDropsStreamsThatNoLongerFitTheModel)
{
	ASSERT_NE(MakeHelper({"models/box.mdl", "static"}), nullptr);
	Write(0, 0, "VertexPaintBlendParams", 4);
	Write(0, 1, "VertexPaintBlendParams", 6);
	// The model changes under the stored data: 6 stored values no longer fit 7 vertices, while
	// draw call 0 still matches with 4.
	modeltest::MutableDrawCall(*m_pBox, 0, 1)->m_nVertexCount = 7;
	m_pHelper->ValidateExtraVertexStreams();
	ASSERT_NE(Data(), nullptr);
	EXPECT_NE(Data()->FindStream(0, 0), nullptr);
	EXPECT_EQ(Data()->FindStream(0, 1), nullptr);
}

TEST_F(ExtraVertexDataTest, ClearingLightingRemovesItFromEveryDrawCall)
{
	ASSERT_NE(MakeHelper({"models/box.mdl", "static"}), nullptr);
	Write(0, 0, "PerVertexLighting", 4);
	Write(0, 1, "PerVertexLighting", 6);
	Write(1, 0, "VertexPaintBlendParams", 3);
	// Turning the key on must leave stored lighting alone; only the change to "0" clears it, and
	// paint stays either way.
	m_pHelper->OnKeyValueChanged("bakelighting", "1");
	EXPECT_TRUE(m_pHelper->HasExtraVertexField(0, 0, "PerVertexLighting"));
	m_pHelper->OnKeyValueChanged("bakelighting", "0");
	EXPECT_FALSE(m_pHelper->HasExtraVertexField(0, 0, "PerVertexLighting"));
	EXPECT_FALSE(m_pHelper->HasExtraVertexField(0, 1, "PerVertexLighting"));
	EXPECT_TRUE(m_pHelper->HasExtraVertexField(1, 0, "VertexPaintBlendParams"));
}

TEST_F(ExtraVertexDataTest, CopiesAreDeepAndCountAsChanged)
{
	ASSERT_NE(MakeHelper(), nullptr);
	Write(0, 0, "VertexPaintBlendParams", 4, 1.0f);
	CMapNode* copy = MakeNode("CMapGameDataNode", "copy");
	// The target comes first, the source second.
	CopyExtraVertexData(copy, m_pEntity);
	CDmExtraVertexData* copied = GetNodeExtraVertexData(copy);
	ASSERT_NE(copied, nullptr);
	ASSERT_NE(copied, Data());
	CDmExtraVertexStream* stream = copied->FindStream(0, 0);
	ASSERT_NE(stream, nullptr);
	ASSERT_NE(stream->GetVertexData(), Data()->FindStream(0, 0)->GetVertexData());
	// The single write gave the original a count of 1; the copy shows 2, so copying counts as one
	// more change.
	EXPECT_EQ(stream->GetFieldState(0), 2u);
	const Vec4D<float> changed[4] = {};
	// Writes zeros into the copy only. If the vertex data were shared, the original's first x
	// would turn from 1 to 0.
	stream->WriteField("VertexPaintBlendParams", AT_VECTOR4_ARRAY, AT_VECTOR4, 4, changed);
	const CDmeVertexData* original = Data()->FindStream(0, 0)->GetVertexData();
	EXPECT_EQ(original->GetValueAttribute(0)->ArrayStorage<Vec4D<float>>()[0].x, 1.0f);
	// Removing the copy's data destroys its elements only.
	const DmElementHandle_t copyStream = stream->GetHandle();
	EXPECT_TRUE(RemoveExtraVertexData(copy));
	EXPECT_FALSE(IsAlive(copyStream));
	EXPECT_NE(Data(), nullptr);
	EXPECT_FALSE(RemoveExtraVertexData(copy));
	g_pDataModel->DestroyElement(copy->GetHandle());
}

TEST_F(ExtraVertexDataTest, SavedTextHoldsNoChangeCountersAndLoadsBack)
{
	ASSERT_NE(MakeHelper(), nullptr);
	Write(0, 1, "VertexPaintBlendParams", 6, 2.0f);
	const std::string text = SaveText(Data());
	EXPECT_EQ(text.find("m_nFieldDataStates"), std::string::npos);
	EXPECT_NE(text.find("m_nMeshIndex"), std::string::npos);
	CDmElement* loaded = LoadText(text);
	ASSERT_NE(loaded, nullptr);
	ASSERT_TRUE(loaded->IsA(CDmExtraVertexData::GetStaticTypeSymbol()));
	CDmExtraVertexStream* stream = static_cast<CDmExtraVertexData*>(loaded)->FindStream(0, 1);
	ASSERT_NE(stream, nullptr);
	// The counters are not in the text, so a loaded stream starts without any.
	EXPECT_EQ(stream->GetFieldStateCount(), 0);
	ASSERT_NE(stream->GetVertexData(), nullptr);
	EXPECT_EQ(stream->GetVertexData()->VertexCount(), 6);
	// Bumping slot 2 of an empty list grows it to slots 0 to 2, and the bumped slot goes from 0 to
	// 1.
	stream->BumpFieldState(2);
	EXPECT_EQ(stream->GetFieldStateCount(), 3);
	EXPECT_EQ(stream->GetFieldState(2), 1u);
}

TEST_F(ExtraVertexDataTest, ExportNeedsTheOptionAndPadsFieldsToTheDrawCall)
{
	ASSERT_NE(MakeHelper(), nullptr);
	Write(0, 1, "VertexPaintBlendParams", 6, 1.0f);
	CUtlVector<ExtraVertexStreamExport> streams;
	m_pHelper->ExportExtraVertexData(&streams);
	EXPECT_EQ(streams.Count(), 0);

	CGameDataHelper declaration = Declaration("studio", {"models/box.mdl"});
	declaration.m_ParametersKV3.SetToEmptyTable();
	declaration.m_ParametersKV3.SetMemberBool("extra_vertex_data", true);
	// The argument is evaluated before reset() lets go of the old helper, so two helpers share the
	// entity for a moment. The new one finds the field because it is stored on the entity.
	m_pHelper.reset(static_cast<CModelHelper*>(CModelHelper::Create(&declaration, m_pEntity)));
	ASSERT_NE(m_pHelper, nullptr);
	// The model's draw call now has more vertices than the stored field: the rest is zero.
	modeltest::MutableDrawCall(*m_pBox, 0, 1)->m_nVertexCount = 8;
	// The list is still empty from the refused export, so the one stream counted below comes from
	// this call.
	m_pHelper->ExportExtraVertexData(&streams);
	ASSERT_EQ(streams.Count(), 1);
	EXPECT_EQ(streams[0].m_nMeshIndex, 0);
	EXPECT_EQ(streams[0].m_nDrawCallIndex, 1);
	EXPECT_STREQ(streams[0].m_MaterialName.Get(), "materials/m0_1.zmat");
	ASSERT_EQ(streams[0].m_Fields.Count(), 1);
	const CUtlVector<Vec4D<float>>& values = streams[0].m_Fields[0].m_Values;
	ASSERT_EQ(values.Count(), 8);
	// Vertex 5 holds base 1 + 5 = 6, the last stored value; entries 6 and 7 are padding.
	EXPECT_EQ(values[5].x, 6.0f);
	EXPECT_EQ(values[7].w, 0.0f);
}
} // namespace
