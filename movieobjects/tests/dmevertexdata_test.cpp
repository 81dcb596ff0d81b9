// Vertex data: fields as value and index arrays, the cached field table and vertex count, and the type tests.
#include <movieobjects/dmevertexdata.h>

#include <movieobjects/dmecomponent.h>

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementframework.h>
#include <dmxtestsupport/datamodeltest.h>
#include <logtestsupport/logcapture.h>

#include <iterator>
#include <vector>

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

// A range whose end passes the int range is refused as a whole: nothing is written and no success is reported.
TEST_F(VertexDataTest, RangesPastTheIntRangeAreRefused)
{
	CDmeVertexData* vd = NewVertexData();
	const int f = vd->CreateField("PerVertexLighting", AT_VECTOR4_ARRAY);
	const Vec4D<float> values[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
	ASSERT_TRUE(vd->SetVertexData(f, 0, 2, AT_VECTOR4, values));
	const int firsts[] = {INT32_MAX, INT32_MAX - 1};
	for (int first : firsts)
	{
		EXPECT_FALSE(vd->SetVertexData(f, first, 2, AT_VECTOR4, values)) << first;
		EXPECT_EQ(vd->GetValueAttribute(f)->GetArrayCount(), 2) << first;
	}
	vd->AddVertexIndices(3);
	// Settled, so the count is read from the cache rather than counted again.
	g_pDmElementFramework->FlushChanges();
	EXPECT_EQ(vd->AddVertexIndices(INT32_MAX), 3);
	EXPECT_EQ(vd->VertexCount(), 3);
	EXPECT_EQ(vd->GetIndexAttribute(f)->GetArrayCount(), 3);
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
TEST_F(VertexDataTest, InverseMapListsTheVerticesOfEachValue)
{
	CDmeVertexData* vd = NewVertexData();
	const int f = vd->CreateField(VERTEX_FIELD_POSITION);
	vd->AddVertexData(f, 3);
	vd->AddVertexIndices(3);
	const int indices[] = {0, 2, 0};
	vd->SetVertexIndices(f, 0, 3, indices);
	const std::vector<std::vector<int>> expected = {{0, 2}, {}, {1}};
	for (int value = 0; value < 3; ++value)
	{
		const CUtlVector<int>& vertices = vd->FindVertexIndicesFromDataIndex(f, value);
		EXPECT_EQ(std::vector<int>(vertices.begin(), vertices.end()), expected[value]) << value;
	}
	// A changed index array is seen by the next lookup; an index outside the values is left out.
	const int changed[] = {1, 7};
	vd->SetVertexIndices(f, 1, 2, changed);
	const CUtlVector<int>& one = vd->FindVertexIndicesFromDataIndex(f, 1);
	EXPECT_EQ(std::vector<int>(one.begin(), one.end()), std::vector<int>{1});
	EXPECT_EQ(vd->FindVertexIndicesFromDataIndex(f, 2).Count(), 0);
	// Bad field or value indices give the empty list.
	EXPECT_EQ(vd->FindVertexIndicesFromDataIndex(-1, 0).Count(), 0);
	EXPECT_EQ(vd->FindVertexIndicesFromDataIndex(f, 3).Count(), 0);
	EXPECT_EQ(vd->FindVertexIndicesFromDataIndex(f, -1).Count(), 0);
}

// Streams of different lengths (a damaged file): the vertices are those every index array reaches, so the
// lookup names no vertex past the shortest stream, also after the shortest one grows or shrinks.
TEST_F(VertexDataTest, InverseMapNamesOnlyVerticesEveryStreamHolds)
{
	CDmeVertexData* vd = NewVertexData();
	const int longer = vd->CreateField(VERTEX_FIELD_POSITION);
	const int shorter = vd->CreateField(VERTEX_FIELD_NORMAL);
	vd->AddVertexData(longer, 2);
	CDmArrayAttributeOp<int>(vd->GetIndexAttribute(longer)).InsertMultipleBefore(0, 5);
	CDmArrayAttributeOp<int>(vd->GetIndexAttribute(shorter)).InsertMultipleBefore(0, 3);
	const int indices[] = {0, 1, 0, 1, 0};
	vd->SetVertexIndices(longer, 0, 5, indices);
	vd->OnEvaluated();
	ASSERT_EQ(vd->VertexCount(), 3);
	struct Row
	{
		int m_nShorterCount;
		std::vector<int> m_Value0;
		std::vector<int> m_Value1;
	};
	const Row rows[] = {
		{3, {0, 2}, {1}},
		{4, {0, 2}, {1, 3}},
		{1, {0}, {}},
	};
	for (const Row& row : rows)
	{
		CDmAttribute* shorterIndices = vd->GetIndexAttribute(shorter);
		const int now = shorterIndices->GetArrayCount();
		if (row.m_nShorterCount > now)
			CDmArrayAttributeOp<int>(shorterIndices).InsertMultipleBefore(now, row.m_nShorterCount - now);
		else if (row.m_nShorterCount < now)
			CDmArrayAttributeOp<int>(shorterIndices).RemoveMultiple(row.m_nShorterCount, now - row.m_nShorterCount);
		vd->OnEvaluated();
		const CUtlVector<int>& zero = vd->FindVertexIndicesFromDataIndex(longer, 0);
		const CUtlVector<int>& one = vd->FindVertexIndicesFromDataIndex(longer, 1);
		EXPECT_EQ(std::vector<int>(zero.begin(), zero.end()), row.m_Value0) << row.m_nShorterCount;
		EXPECT_EQ(std::vector<int>(one.begin(), one.end()), row.m_Value1) << row.m_nShorterCount;
	}
}

// The field table keeps the attributes it found; an attribute removed or renamed without a format change (a
// generic edit, an undone creation) must not be read through the table afterwards.
TEST_F(VertexDataTest, FieldTableForgetsAttributesThatLeaveTheElement)
{
	struct Row
	{
		const char* m_pCase;
		void (*m_pEdit)(CDmeVertexData*);
	};
	const Row rows[] = {
		{"index array removed", [](CDmeVertexData* vd) { vd->RemoveAttribute("position$0Indices"); }},
		{"value array removed", [](CDmeVertexData* vd) { vd->RemoveAttribute("position$0"); }},
		{"value array renamed", [](CDmeVertexData* vd) { vd->RenameAttribute("position$0", "old$0"); }},
	};
	for (const Row& row : rows)
	{
		CDmeVertexData* vd = NewVertexData();
		const int f = vd->CreateField(VERTEX_FIELD_POSITION);
		const Vec3D<float> points[2] = {{1, 2, 3}, {4, 5, 6}};
		vd->AddVertexData(f, 2);
		vd->SetVertexData(f, 0, 2, AT_VECTOR3, points);
		vd->AddVertexIndices(3);
		g_pDmElementFramework->FlushChanges();
		ASSERT_EQ(vd->VertexCount(), 3) << row.m_pCase;

		row.m_pEdit(vd);
		// A format entry missing either array is no field: the record keeps its index but holds neither array, is
		// left out of the vertex count and reads as empty.
		ASSERT_EQ(vd->GetValueAttribute(f), nullptr) << row.m_pCase;
		ASSERT_EQ(vd->GetIndexAttribute(f), nullptr) << row.m_pCase;
		EXPECT_EQ(vd->VertexCount(), 0) << row.m_pCase;
		EXPECT_EQ(vd->FindVertexIndicesFromDataIndex(f, 0).Count(), 0) << row.m_pCase;
		EXPECT_EQ(vd->GetPositionData().Count(), 0) << row.m_pCase;
		g_pDmElementFramework->FlushChanges();
		EXPECT_EQ(vd->VertexCount(), 0) << row.m_pCase;
	}

	// An index array made again under the old name is the field's from the next query on.
	CDmeVertexData* vd = NewVertexData();
	const int f = vd->CreateField(VERTEX_FIELD_POSITION);
	vd->AddVertexData(f, 2);
	vd->AddVertexIndices(2);
	g_pDmElementFramework->FlushChanges();
	EXPECT_EQ(vd->FindVertexIndicesFromDataIndex(f, 1).Count(), 0);
	vd->RemoveAttribute("position$0Indices");
	CDmArrayAttributeOp<int>(vd->CreateAttribute("position$0Indices", AT_INT_ARRAY))
		.CopyArray(std::vector<int>{1, 0, 1}.data(), 3);
	EXPECT_EQ(vd->VertexCount(), 3);
	const CUtlVector<int>& users = vd->FindVertexIndicesFromDataIndex(f, 1);
	EXPECT_EQ(std::vector<int>(users.begin(), users.end()), (std::vector<int>{0, 2}));
}

TEST_F(VertexDataTest, SemanticNamesAndIndicesOfFormatEntries)
{
	CDmeVertexData* vd = NewVertexData();
	CDmArrayAttributeOp<CUtlSymbolLarge> format(vd->FindAttribute("vertexFormat"));
	struct Row
	{
		const char* m_pEntry;
		int m_nIndex;
		const char* m_pName;
		const char* m_pWarning;
	};
	const Row rows[] = {
		{"texcoord$1", 1, "texcoord", nullptr},
		{"position$0", 0, "position", nullptr},
		{"speed", 0, "speed", nullptr},
		{"normal$", 0, "normal", "Malformed fieldName in mesh: normal$\n"},
		{"weight$200", 0, "weight", "Malformed fieldName in mesh: weight$200, bad semantic index 200\n"},
		{"wrinkle$-3", 0, "wrinkle", "Malformed fieldName in mesh: wrinkle$-3, bad semantic index -3\n"},
		{"color$127", 127, "color", nullptr},
	};
	for (int i = 0; i < static_cast<int>(std::size(rows)); ++i)
	{
		format.InsertBefore(i, g_pDataModel->GetSymbol(rows[i].m_pEntry));
		testsupport::CLogCapture log;
		EXPECT_EQ(vd->GetSemanticIndex(i), rows[i].m_nIndex) << rows[i].m_pEntry;
		EXPECT_EQ(log.All(), rows[i].m_pWarning ? rows[i].m_pWarning : "") << rows[i].m_pEntry;
		char name[32];
		vd->GetSemanticName(i, name, sizeof(name));
		EXPECT_STREQ(name, rows[i].m_pName);
	}
	// Outside the format: index 0 and an empty name; a buffer too small for the part before "$" gets the whole
	// name cut short.
	EXPECT_EQ(vd->GetSemanticIndex(99), 0);
	char name[5] = "xxxx";
	vd->GetSemanticName(99, name, sizeof(name));
	EXPECT_STREQ(name, "");
	vd->GetSemanticName(0, name, sizeof(name));
	EXPECT_STREQ(name, "texc");
}

TEST_F(VertexDataTest, ShortNamesStandForStandardFloatFieldsUntilTheFullNameIsMet)
{
	CDmeVertexData* vd = NewVertexData();
	const int speed = vd->CreateField("speed", AT_FLOAT_ARRAY);
	EXPECT_EQ(vd->GetStandardFieldIndex(VERTEX_FIELD_SPEED), speed);
	// The full name, met later, takes the slot.
	const int full = vd->CreateField(VERTEX_FIELD_SPEED);
	EXPECT_NE(full, speed);
	EXPECT_EQ(vd->GetStandardFieldIndex(VERTEX_FIELD_SPEED), full);

	CDmeVertexData* other = NewVertexData();
	// Met first, the full name keeps the slot.
	const int balance = other->CreateField(VERTEX_FIELD_BALANCE);
	other->CreateField("balance", AT_FLOAT_ARRAY);
	EXPECT_EQ(other->GetStandardFieldIndex(VERTEX_FIELD_BALANCE), balance);
	// A short name of another type is no standard field.
	other->CreateField("cloth_enable", AT_INT_ARRAY);
	EXPECT_EQ(other->GetStandardFieldIndex(VERTEX_FIELD_CLOTH_ENABLE), -1);
}

TEST_F(VertexDataTest, SkinningAndClothDataNeedFilledFields)
{
	CDmeVertexData* vd = NewVertexData();
	EXPECT_EQ(vd->GetPositionData().Count(), 0);
	EXPECT_FALSE(vd->HasSkinningData());
	EXPECT_FALSE(vd->HasClothEnableData());
	// The blend fields come from files: value arrays without index arrays.
	vd->CreateAttribute("blendweights$0", AT_FLOAT_ARRAY);
	vd->CreateAttribute("blendindices$0", AT_INT_ARRAY);
	CDmArrayAttributeOp<CUtlSymbolLarge> format(vd->FindAttribute("vertexFormat"));
	format.InsertBefore(0, g_pDataModel->GetSymbol("blendweights$0"));
	format.InsertBefore(1, g_pDataModel->GetSymbol("blendindices$0"));
	vd->SetValue<int>("jointCount", 2);
	vd->OnEvaluated();
	EXPECT_FALSE(vd->HasSkinningData()); // empty arrays
	CDmArrayAttributeOp<float>(vd->FindAttribute("blendweights$0")).InsertBefore(0, 1.0f);
	CDmArrayAttributeOp<int>(vd->FindAttribute("blendindices$0")).InsertBefore(0, 1);
	EXPECT_TRUE(vd->HasSkinningData());
	vd->SetValue<int>("jointCount", 0);
	EXPECT_FALSE(vd->HasSkinningData());

	const int cloth = vd->CreateField(VERTEX_FIELD_CLOTH_ENABLE);
	vd->AddVertexData(cloth, 1);
	EXPECT_FALSE(vd->HasClothEnableData()); // no vertices yet, so no indices
	vd->AddVertexIndices(1);
	EXPECT_TRUE(vd->HasClothEnableData());

	const int position = vd->CreateField(VERTEX_FIELD_POSITION);
	const Vec3D<float> points[2] = {{1, 2, 3}, {4, 5, 6}};
	vd->SetVertexData(position, 0, 2, AT_VECTOR3, points);
	ASSERT_EQ(vd->GetPositionData().Count(), 2);
	EXPECT_EQ(vd->GetPositionData()[1].z, 6.0f);
}

TEST_F(VertexDataTest, ComponentsCountCompareAndClear)
{
	auto newComponent = [] {
		return g_pDataModel->GetElement<CDmeSingleIndexedComponent>(
			g_pDataModel->CreateElement("DmeSingleIndexedComponent", "c"));
	};
	CDmeSingleIndexedComponent* a = newComponent();
	CDmeSingleIndexedComponent* b = newComponent();
	a->SetComponentType(1);
	b->SetComponentType(1);
	a->AddComponent(4, 0.5f);
	a->AddComponent(9, 0.25f);
	b->AddComponent(1, 1.0f);
	b->AddComponent(2, 1.0f);
	// Members are not compared.
	EXPECT_TRUE(a->IsEqual(b));
	int member = 0;
	float weight = 0.0f;
	ASSERT_TRUE(a->GetComponent(1, &member, &weight));
	EXPECT_EQ(member, 9);
	EXPECT_EQ(weight, 0.25f);
	EXPECT_FALSE(a->GetComponent(2, &member, &weight));
	EXPECT_FALSE(a->GetComponent(-1, &member, &weight));

	// Kinds other than 0 and 1 all count as -1.
	a->SetComponentType(7);
	b->SetComponentType(-5);
	EXPECT_EQ(a->GetComponentType(), -1);
	EXPECT_TRUE(a->IsEqual(b));
	b->SetComponentType(0);
	EXPECT_FALSE(a->IsEqual(b));

	// A complete component stands for members 0 to count - 1, each of weight 1.
	a->SetComplete(true);
	a->SetCompleteCount(5);
	EXPECT_EQ(a->Count(), 5);
	ASSERT_TRUE(a->GetComponent(3, &member, &weight));
	EXPECT_EQ(member, 3);
	EXPECT_EQ(weight, 1.0f);
	a->Clear();
	EXPECT_EQ(a->Count(), 0);
	EXPECT_FALSE(a->IsComplete());
	EXPECT_EQ(a->FindAttribute("weights")->GetArrayCount(), 0);
}

TEST_F(VertexDataTest, MemberWithoutAWeightWeighsOne)
{
	auto* c = g_pDataModel->GetElement<CDmeSingleIndexedComponent>(
		g_pDataModel->CreateElement("DmeSingleIndexedComponent", "c"));
	// A file may hold more members than weights.
	CDmArrayAttributeOp<int>(c->FindAttribute("components")).CopyArray(std::vector<int>{5, 6, 7}.data(), 3);
	CDmArrayAttributeOp<float>(c->FindAttribute("weights")).InsertBefore(0, 0.5f);
	int member = 0;
	float weight = 0.0f;
	ASSERT_TRUE(c->GetComponent(0, &member, &weight));
	EXPECT_EQ(weight, 0.5f);
	ASSERT_TRUE(c->GetComponent(2, &member, &weight));
	EXPECT_EQ(member, 7);
	EXPECT_EQ(weight, 1.0f);
}
} // namespace
