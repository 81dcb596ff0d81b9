// Vertex data: fields as value and index arrays, the cached field table and vertex count, and the type tests.
#include <movieobjects/dmevertexdata.h>

#include <datamodel/dmarrayattributeop.h>
#include <dmxtestsupport/datamodeltest.h>

namespace
{
class VertexDataTest : public DataModelTest
{
protected:
	CDmeVertexData* NewVertexData()
	{
		return g_pDataModel->GetElement<CDmeVertexData>(g_pDataModel->CreateElement("DmeVertexData", "vd"));
	}
};

TEST_F(VertexDataTest, CreateFieldMakesValueAndIndexArraysOnce)
{
	CDmeVertexData* vd = NewVertexData();
	ASSERT_NE(vd, nullptr);
	EXPECT_EQ(vd->CreateField("position$0", AT_VECTOR3_ARRAY), 0);
	EXPECT_TRUE(vd->HasAttribute("position$0", AT_VECTOR3_ARRAY));
	EXPECT_TRUE(vd->HasAttribute("position$0Indices", AT_INT_ARRAY));
	EXPECT_EQ(vd->FormatCount(), 1);
	EXPECT_STREQ(vd->GetFieldName(0), "position$0");
	EXPECT_EQ(vd->GetFieldName(1), nullptr);
	EXPECT_EQ(vd->GetStandardFieldIndex(VERTEX_FIELD_POSITION), 0);
	// A second call finds the field and creates nothing.
	const int attributes = vd->AttributeCount();
	EXPECT_EQ(vd->CreateField("position$0", AT_VECTOR3_ARRAY), 0);
	EXPECT_EQ(vd->AttributeCount(), attributes);
	EXPECT_EQ(vd->FindFieldIndex("Position$0"), 0);
	EXPECT_EQ(vd->FindFieldIndex("normal$0"), -1);
	EXPECT_STREQ(vd->FieldName(5), "");
}

TEST_F(VertexDataTest, BlendFieldsAndWrongTypesAreRefused)
{
	CDmeVertexData* vd = NewVertexData();
	const int attributes = vd->AttributeCount();
	EXPECT_EQ(vd->CreateField("BlendWeights$0", AT_FLOAT_ARRAY), -1);
	EXPECT_EQ(vd->CreateField("blendindices$0", AT_INT_ARRAY), -1);
	EXPECT_EQ(vd->AttributeCount(), attributes);
	// An existing index attribute of a wrong type leaves the entry out of the table.
	vd->CreateAttribute("odd$0Indices", AT_FLOAT_ARRAY);
	EXPECT_EQ(vd->CreateField("odd$0", AT_VECTOR4_ARRAY), -1);
	// A standard name with another value type is a field, but not the standard one.
	EXPECT_EQ(vd->CreateField("position$0", AT_VECTOR4_ARRAY), 0);
	EXPECT_EQ(vd->GetStandardFieldIndex(VERTEX_FIELD_POSITION), -1);
}

TEST_F(VertexDataTest, VertexCountIsTheShortestIndexArray)
{
	CDmeVertexData* vd = NewVertexData();
	const int a = vd->CreateField("a$0", AT_VECTOR4_ARRAY);
	const int b = vd->CreateField("b$0", AT_VECTOR4_ARRAY);
	CDmArrayAttributeOp<int>(vd->GetIndexAttribute(a)).InsertMultipleBefore(0, 5);
	CDmArrayAttributeOp<int>(vd->GetIndexAttribute(b)).InsertMultipleBefore(0, 3);
	vd->OnEvaluated();
	EXPECT_EQ(vd->VertexCount(), 3);
	// Values are counted apart from vertices: setting the value count leaves the index arrays alone.
	vd->AddVertexData(a, 5);
	vd->AddVertexData(a, 3);
	EXPECT_EQ(vd->GetValueAttribute(a)->GetArrayCount(), 3);
	EXPECT_EQ(vd->GetIndexAttribute(a)->GetArrayCount(), 5);
	// A new field's index array is grown to the vertex count.
	const int c = vd->CreateField("c$0", AT_FLOAT_ARRAY);
	EXPECT_EQ(vd->GetIndexAttribute(c)->GetArrayCount(), 3);
	// New vertices grow every index array; the first new vertex comes back.
	EXPECT_EQ(vd->AddVertexIndices(4), 3);
	EXPECT_EQ(vd->VertexCount(), 7);
	for (int field : {a, b, c})
	{
		EXPECT_GE(vd->GetIndexAttribute(field)->GetArrayCount(), 7) << field;
	}
}

TEST_F(VertexDataTest, DeltaDataKeepsItsIndexArraysParallelToItsValues)
{
	CDmeVertexDeltaData* delta =
		g_pDataModel->GetElement<CDmeVertexDeltaData>(g_pDataModel->CreateElement("DmeVertexDeltaData", "smile"));
	ASSERT_NE(delta, nullptr);
	EXPECT_TRUE(delta->IsVertexDeltaData());
	EXPECT_TRUE(delta->FindAttribute("renderVerts")->IsFlagSet(FATTRIB_DONTSAVE));
	const int f = delta->CreateField(VERTEX_FIELD_POSITION);
	delta->AddVertexData(f, 4);
	EXPECT_EQ(delta->GetIndexAttribute(f)->GetArrayCount(), 4);
	delta->OnEvaluated();
	EXPECT_EQ(delta->VertexCount(), 0);
	delta->RemoveAllVertexData(f);
	EXPECT_EQ(delta->GetIndexAttribute(f)->GetArrayCount(), 0);
}

TEST_F(VertexDataTest, SetVertexDataWritesOnlyItsOwnType)
{
	CDmeVertexData* vd = NewVertexData();
	const int f = vd->CreateField("PerVertexLighting", AT_VECTOR4_ARRAY);
	const Vec4D<float> values[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
	EXPECT_TRUE(vd->SetVertexData(f, 1, 2, AT_VECTOR4, values));
	const CUtlVector<Vec4D<float>>& stored = vd->GetValueAttribute(f)->ArrayStorage<Vec4D<float>>();
	ASSERT_EQ(stored.Count(), 3);
	EXPECT_EQ(stored[2].w, 8.0f);
	const float scalar = 1.0f;
	EXPECT_FALSE(vd->SetVertexData(f, 0, 1, AT_FLOAT, &scalar));
	vd->RemoveAllVertexData(f);
	EXPECT_EQ(vd->GetValueAttribute(f)->GetArrayCount(), 0);
	vd->RemoveAllVertexIndices(f);
	EXPECT_EQ(vd->GetIndexAttribute(f)->GetArrayCount(), 0);
}

TEST_F(VertexDataTest, TypeTestsFollowTheClassChain)
{
	CDmeVertexData* vd = NewVertexData();
	const CUtlSymbolLarge own = CDmeVertexData::GetStaticTypeSymbol();
	const CUtlSymbolLarge base = CDmeVertexDataBase::GetStaticTypeSymbol();
	ASSERT_TRUE(own.IsValid());
	EXPECT_TRUE(vd->IsA(own));
	EXPECT_TRUE(vd->IsA(base));
	EXPECT_TRUE(vd->IsA(CDmElement::GetStaticTypeSymbol()));
	EXPECT_TRUE(vd->IsA(CUtlSymbolLarge()));
	EXPECT_FALSE(vd->IsA(g_pDataModel->GetSymbol("DmeMesh")));
	EXPECT_EQ(vd->GetInheritanceDepth(own), 0);
	EXPECT_EQ(vd->GetInheritanceDepth(base), 1);
	EXPECT_EQ(vd->GetInheritanceDepth(CDmElement::GetStaticTypeSymbol()), 2);
	EXPECT_EQ(vd->GetInheritanceDepth(g_pDataModel->GetSymbol("DmeMesh")), -1);
}
} // namespace
