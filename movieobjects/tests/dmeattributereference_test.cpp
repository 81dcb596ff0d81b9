// Attribute references: resolution by element and name, re-resolution after changes, and typed access.
#include <movieobjects/dmeattributereference.h>

#include <datamodel/dmarrayattributeop.h>
#include <dmxtestsupport/datamodeltest.h>
#include <mathlib/qangle.h>
#include <mathlib/quaternion.h>

#include <limits>
#include <string>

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

TEST_F(AttributeReferenceTest, MissingTargetsReadAsNullAndIgnoreWrites)
{
	int typeId = -1;
	// An attribute made again under the referenced name is found by the next use.
	ASSERT_TRUE(m_pRef->SetAttribute(m_pTarget, "count"));
	m_pTarget->RemoveAttribute("count");
	EXPECT_FALSE(m_pRef->IsValid());
	m_pTarget->SetValue<int>("count", 11);
	const void* pValue = m_pRef->GetValue(typeId);
	ASSERT_NE(pValue, nullptr);
	EXPECT_EQ(*static_cast<const int*>(pValue), 11);

	// A destroyed element leaves the reference unresolved; writes go nowhere.
	g_pDataModel->DestroyElement(m_pTarget->GetHandle());
	m_pTarget = nullptr;
	EXPECT_FALSE(m_pRef->IsValid());
	EXPECT_EQ(m_pRef->GetReferencedAttribute(), nullptr);
	EXPECT_EQ(m_pRef->GetValue(typeId), nullptr);
	const int value = 3;
	m_pRef->SetValue(&value, AT_INT);
	EXPECT_FALSE(m_pRef->IsValid());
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
// An array entry written through a reference converts as a scalar of the entry's type does: both go through the
// data model's rules for values of another type.
template <typename A, typename V>
void ExpectEntryWriteMatchesScalar(const char* label, const A& initial, const V& value, bool bChanges = true)
{
	CDmElement* pTarget = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "target"));
	CDmAttribute* pScalar = pTarget->CreateAttribute("scalar", CDmAttributeInfo<A>::ATTRIBUTE_TYPE);
	ASSERT_TRUE(pScalar != nullptr) << label;
	pScalar->SetValue<A>(initial);
	CDmArrayAttributeOp<A>(pTarget->CreateAttribute("array", CDmAttributeInfo<A>::ARRAY_TYPE)).InsertBefore(0, initial);

	auto* pRef = g_pDataModel->GetElement<CDmeAttributeReference>(
		g_pDataModel->CreateElement("DmeAttributeReference", "ref"));
	ASSERT_TRUE(pRef->SetAttribute(pTarget, "scalar")) << label;
	pRef->SetValue(&value, CDmAttributeInfo<V>::ATTRIBUTE_TYPE);
	ASSERT_TRUE(pRef->SetAttribute(pTarget, "array", 0)) << label;
	pRef->SetValue(&value, CDmAttributeInfo<V>::ATTRIBUTE_TYPE);

	const A& scalar = *static_cast<const A*>(pScalar->GetValueStorage());
	const A& entry = pTarget->FindAttribute("array")->template ArrayStorage<A>()[0];
	EXPECT_EQ(!DmValuesEqual(scalar, initial), bChanges) << label;
	EXPECT_TRUE(DmValuesEqual(entry, scalar)) << label;
}

TEST_F(AttributeReferenceTest, ArrayEntriesConvertAsScalarsDo)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// A true bool is one second; floats beyond the int range saturate and no number gives 0.
	ExpectEntryWriteMatchesScalar<DmeTime_t, bool>("time from bool", DmeTime_t(3), true);
	ExpectEntryWriteMatchesScalar<DmeTime_t, int>("time from int", DmeTime_t(3), 42);
	ExpectEntryWriteMatchesScalar<DmeTime_t, float>("time from float", DmeTime_t(3), 0.25f);
	ExpectEntryWriteMatchesScalar<DmeTime_t, float>("time from a huge float", DmeTime_t(3), 1.0e9f);
	ExpectEntryWriteMatchesScalar<int, float>("int from float", 5, -7.75f);
	ExpectEntryWriteMatchesScalar<int, float>("int from a huge float", 5, 1.0e10f);
	ExpectEntryWriteMatchesScalar<int, float>("int from no number", 5, nan);
	ExpectEntryWriteMatchesScalar<int, DmeTime_t>("int from time", 5, DmeTime_t(2500));
	ExpectEntryWriteMatchesScalar<float, DmeTime_t>("float from time", 1.0f, DmeTime_t(2500));
	ExpectEntryWriteMatchesScalar<float, bool>("float from bool", 2.0f, true);
	ExpectEntryWriteMatchesScalar<bool, float>("bool from no number", false, nan);
	ExpectEntryWriteMatchesScalar<int, int>("int from int", 5, 9);
	// Rotations take each other's values converted.
	ExpectEntryWriteMatchesScalar<QuaternionStorage, QAngle>(
		"quaternion from angles", QuaternionStorage(0, 0, 0, 1), QAngle(0.0f, 90.0f, 0.0f));
	ExpectEntryWriteMatchesScalar<QAngle, QuaternionStorage>(
		"angles from quaternion", QAngle(0.0f, 0.0f, 0.0f), AnglesToQuaternion(QAngle(30.0f, 0.0f, 0.0f)));
	// Types that do not convert are refused by both.
	ExpectEntryWriteMatchesScalar<float, Vec3D<float>>("float from vector", 1.0f, Vec3D<float>(1, 2, 3), false);
	ExpectEntryWriteMatchesScalar<Vec3D<float>, QAngle>(
		"vector from angles", Vec3D<float>(1, 2, 3), QAngle(1.0f, 2.0f, 3.0f), false);
}
} // namespace
