// Attribute references: resolution by element and name, re-resolution after changes, and typed access.
#include <movieobjects/dmeattributereference.h>

#include <datamodel/dmarrayattributeop.h>
#include <dmxtestsupport/datamodeltest.h>

namespace
{
class AttributeReferenceTest : public DataModelTest
{
protected:
	void SetUp() override
	{
		DataModelTest::SetUp();
		m_pRef = g_pDataModel->GetElement<CDmeAttributeReference>(
			g_pDataModel->CreateElement("DmeAttributeReference", "ref"));
		m_pTarget = NewElement("DmElement", "target");
		m_pTarget->SetValue<float>("height", 2.5f);
		m_pTarget->SetValue<int>("count", 7);
		CDmArrayAttributeOp<int> list(m_pTarget->CreateAttribute("list", AT_INT_ARRAY));
		for (int v : {10, 20, 30})
			list.InsertBefore(list.Count(), v);
	}

	CDmeAttributeReference* m_pRef = nullptr;
	CDmElement* m_pTarget = nullptr;
};

TEST_F(AttributeReferenceTest, ResolvesOnlyWithElementAndName)
{
	int typeId = -1;
	EXPECT_FALSE(m_pRef->IsValid());
	EXPECT_EQ(m_pRef->GetValue(typeId), nullptr);
	EXPECT_FALSE(m_pRef->SetAttribute(m_pTarget, ""));
	EXPECT_FALSE(m_pRef->SetAttribute(m_pTarget, "missing"));
	EXPECT_TRUE(m_pRef->SetAttribute(m_pTarget, "height"));
	const void* pValue = m_pRef->GetValue(typeId);
	ASSERT_NE(pValue, nullptr);
	EXPECT_EQ(typeId, AT_FLOAT);
	EXPECT_EQ(*static_cast<const float*>(pValue), 2.5f);

	// A name change re-resolves at the next use.
	m_pRef->FindAttribute("attribute")->SetValue("count");
	pValue = m_pRef->GetValue(typeId);
	ASSERT_NE(pValue, nullptr);
	EXPECT_EQ(typeId, AT_INT);
	EXPECT_EQ(*static_cast<const int*>(pValue), 7);

	// An attribute that goes away is searched for again, and not found.
	m_pTarget->RemoveAttribute("count");
	EXPECT_EQ(m_pRef->GetValue(typeId), nullptr);
	// Nor does the reference hold on to the element it points at.
	EXPECT_TRUE(m_pRef->FindAttribute("element")->IsFlagSet(FATTRIB_NEVERCOPY));
}

TEST_F(AttributeReferenceTest, ArrayEntriesByIndex)
{
	m_pRef->SetAttribute(m_pTarget, "list", 1);
	int typeId = -1;
	const void* pValue = m_pRef->GetValue(typeId);
	ASSERT_NE(pValue, nullptr);
	EXPECT_EQ(typeId, AT_INT);
	EXPECT_EQ(*static_cast<const int*>(pValue), 20);

	const int value = 25;
	m_pRef->SetValue(&value, AT_INT);
	EXPECT_EQ(m_pTarget->FindAttribute("list")->ArrayStorage<int>()[1], 25);
	// Numbers of another numeric type are converted.
	const float rounded = 26.0f;
	m_pRef->SetValue(&rounded, AT_FLOAT);
	EXPECT_EQ(m_pTarget->FindAttribute("list")->ArrayStorage<int>()[1], 26);

	for (int index : {3, -1})
	{
		m_pRef->FindAttribute("index")->SetValue<int>(index);
		EXPECT_EQ(m_pRef->GetValue(typeId), nullptr) << index;
		m_pRef->SetValue(&value, AT_INT); // ignored
	}
	EXPECT_EQ(m_pTarget->FindAttribute("list")->GetArrayCount(), 3);
}

TEST_F(AttributeReferenceTest, ScalarWritesConvertThroughTheAttribute)
{
	m_pRef->SetAttribute(m_pTarget, "height");
	const int whole = 4;
	m_pRef->SetValue(&whole, AT_INT);
	EXPECT_EQ(m_pTarget->GetValue<float>("height"), 4.0f);
	// A vector does not convert to a float: refused.
	const Vec3D<float> v(1, 2, 3);
	m_pRef->SetValue(&v, AT_VECTOR3);
	EXPECT_EQ(m_pTarget->GetValue<float>("height"), 4.0f);
}
} // namespace
