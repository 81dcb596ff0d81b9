// Where attribute values live (inside the attribute, on the heap, in an element's member) and the id map's lookups.
#include "dmtestfixture.h"

#include <datamodel/dmarrayattributeop.h>

#include <cstring>
#include <functional>
#include <random>

namespace
{
// Sets a distinct value on a fresh attribute of T's type, checks it reads back, survives neighbours being created
// and destroyed around it, and returns to the type's default.
template <typename T>
void ExpectValueRoundTrip(CDmElement* e, const char* name, const T& value)
{
	SCOPED_TRACE(name);
	CDmAttribute* pAttr = e->CreateAttribute(name, CDmAttributeInfo<T>::ATTRIBUTE_TYPE);
	ASSERT_NE(pAttr, nullptr);
	EXPECT_TRUE(DmValuesEqual(pAttr->GetValue<T>(), DmDefaultValue<T>()));
	EXPECT_TRUE(pAttr->SetValue<T>(value));
	// Neighbours reuse freed attribute blocks; the value must not move or change.
	for (int i = 0; i < 4; ++i)
	{
		e->CreateAttribute("neighbour", AT_VECTOR4);
		e->RemoveAttribute("neighbour");
	}
	EXPECT_TRUE(DmValuesEqual(pAttr->GetValue<T>(), value));
	EXPECT_EQ(pAttr->GetValueStorage(), static_cast<const void*>(&pAttr->GetValue<T>()));
	pAttr->SetToDefaultValue();
	EXPECT_TRUE(DmValuesEqual(pAttr->GetValue<T>(), DmDefaultValue<T>()));
	EXPECT_TRUE(pAttr->SetValue<T>(value));
	EXPECT_TRUE(DmValuesEqual(pAttr->GetValue<T>(), value));
}

DmElementId_t IdOf(std::mt19937_64& rng)
{
	DmElementId_t id;
	const uint64 a = rng(), b = rng();
	std::memcpy(id.m_Value, &a, 8);
	std::memcpy(id.m_Value + 8, &b, 8);
	return id;
}
} // namespace

TEST_F(DataModelTest, EveryScalarTypeKeepsItsValue)
{
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e"));
	const DmElementHandle_t other = g_pDataModel->CreateElement("DmElement", "other");
	VMatrix m;
	for (int i = 0; i < 16; ++i)
		m.m[i / 4][i % 4] = static_cast<float>(i) - 7.5f;
	const unsigned char bytes[] = {1, 2, 3, 0, 250};

	ExpectValueRoundTrip<DmElementHandle_t>(e, "element", other);
	ExpectValueRoundTrip<int>(e, "int", -123456);
	ExpectValueRoundTrip<float>(e, "float", 0.25f);
	ExpectValueRoundTrip<bool>(e, "bool", true);
	ExpectValueRoundTrip<CUtlSymbolLarge>(e, "string", g_pDataModel->GetSymbol("some text"));
	ExpectValueRoundTrip<CUtlBinaryBlock>(e, "binary", CUtlBinaryBlock(bytes, sizeof(bytes)));
	ExpectValueRoundTrip<DmeTime_t>(e, "time", DmeTime_t(987654));
	ExpectValueRoundTrip<Color>(e, "color", Color(1, 2, 3, 4));
	ExpectValueRoundTrip<Vec2D<float>>(e, "vector2", Vec2D<float>(1.5f, -2.5f));
	ExpectValueRoundTrip<Vec3D<float>>(e, "vector3", Vec3D<float>(1.0f, 2.0f, 3.0f));
	ExpectValueRoundTrip<Vec4D<float>>(e, "vector4", Vec4D<float>(-1.0f, -2.0f, -3.0f, -4.0f));
	ExpectValueRoundTrip<QAngle>(e, "qangle", QAngle(10.0f, 20.0f, 30.0f));
	ExpectValueRoundTrip<QuaternionStorage>(e, "quaternion", QuaternionStorage(0.5f, 0.5f, 0.5f, 0.5f));
	ExpectValueRoundTrip<VMatrix>(e, "matrix", m);
	ExpectValueRoundTrip<uint64>(e, "uint64", 0xFEDCBA9876543210ull);
	ExpectValueRoundTrip<uint8>(e, "uint8", static_cast<uint8>(200));
}

TEST_F(DataModelTest, ElementAttributesKeepTheirRequiredTypeBesideTheValue)
{
	// With the factories installed every element here is a "DmElement".
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e"));
	const DmElementHandle_t first = g_pDataModel->CreateElement("DmElement", "first");
	const DmElementHandle_t second = g_pDataModel->CreateElement("DmElement", "second");
	const CUtlSymbolLarge matching = CDmElement::GetStaticTypeSymbol();
	const CUtlSymbolLarge other = g_pDataModel->GetSymbol("DmeSomethingElse");

	CDmAttribute* pChild = e->CreateAttribute("child", AT_ELEMENT);
	EXPECT_FALSE(pChild->GetElementTypeSymbol().IsValid());
	pChild->SetElementTypeSymbol(matching);
	EXPECT_TRUE(pChild->SetValue<DmElementHandle_t>(first));
	EXPECT_TRUE(pChild->SetValue<DmElementHandle_t>(second));
	// Writing the handle leaves the required type intact, and the type the handle.
	EXPECT_EQ(pChild->GetElementTypeSymbol(), matching);
	pChild->SetElementTypeSymbol(other);
	EXPECT_EQ(pChild->GetValue<DmElementHandle_t>(), second);
	EXPECT_FALSE(pChild->SetValue<DmElementHandle_t>(first));
	EXPECT_EQ(pChild->GetValue<DmElementHandle_t>(), second);
	EXPECT_EQ(pChild->GetElementTypeSymbol(), other);

	CDmArrayRef<DmElementHandle_t> children(e, "children", true);
	children.GetAttribute()->SetElementTypeSymbol(matching);
	EXPECT_EQ(children.AddToTail(first), 0);
	EXPECT_EQ(children.AddToTail(second), 1);
	children.GetAttribute()->SetElementTypeSymbol(other);
	EXPECT_EQ(children.AddToTail(first), -1);
	EXPECT_EQ(children.GetAttribute()->GetElementTypeSymbol(), other);
	ASSERT_EQ(children.Count(), 2);
	EXPECT_EQ(children[0], first);
	EXPECT_EQ(children[1], second);

	// Other types never hold a required element type, and it does not outlive a change away from element.
	CDmAttribute* pInt = e->SetValue("count", 3);
	pInt->SetElementTypeSymbol(other);
	EXPECT_FALSE(pInt->GetElementTypeSymbol().IsValid());
	EXPECT_EQ(pInt->GetValue<int>(), 3);
	EXPECT_TRUE(pChild->ChangeType(AT_VECTOR4));
	EXPECT_FALSE(pChild->GetElementTypeSymbol().IsValid());
	EXPECT_TRUE(pChild->ChangeType(AT_ELEMENT));
	EXPECT_FALSE(pChild->GetElementTypeSymbol().IsValid());
	EXPECT_TRUE(pChild->SetValue<DmElementHandle_t>(first));
}

// Numbers, strings and the like take a shorter attribute record than vectors and element handles do. An attribute
// made short whose type then changes to one of the longer values must hold that value without reaching past its
// record into the attribute made after it, and must come back as it was.
TEST_F(DataModelTest, ShortAttributesChangedToLongTypesKeepTheirNeighbours)
{
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e"));
	const DmElementHandle_t target = g_pDataModel->CreateElement("DmElement", "target");
	struct Case_t
	{
		int m_nType;
		std::function<void(CDmAttribute*)> m_Set;
		std::function<bool(const CDmAttribute*)> m_IsSet;
	};
	const Case_t cases[] = {
		{AT_VECTOR3, [](CDmAttribute* a) { a->SetValue(Vec3D<float>(1.0f, 2.0f, 3.0f)); },
			[](const CDmAttribute* a) { return DmValuesEqual(a->GetValue<Vec3D<float>>(), Vec3D<float>(1.0f, 2.0f, 3.0f)); }},
		{AT_VECTOR4, [](CDmAttribute* a) { a->SetValue(Vec4D<float>(-1.0f, -2.0f, -3.0f, -4.0f)); },
			[](const CDmAttribute* a) {
				return DmValuesEqual(a->GetValue<Vec4D<float>>(), Vec4D<float>(-1.0f, -2.0f, -3.0f, -4.0f));
			}},
		{AT_QANGLE, [](CDmAttribute* a) { a->SetValue(QAngle(10.0f, 20.0f, 30.0f)); },
			[](const CDmAttribute* a) { return DmValuesEqual(a->GetValue<QAngle>(), QAngle(10.0f, 20.0f, 30.0f)); }},
		{AT_QUATERNION, [](CDmAttribute* a) { a->SetValue(QuaternionStorage(0.5f, 0.5f, 0.5f, 0.5f)); },
			[](const CDmAttribute* a) {
				return DmValuesEqual(a->GetValue<QuaternionStorage>(), QuaternionStorage(0.5f, 0.5f, 0.5f, 0.5f));
			}},
		{AT_ELEMENT,
			[&](CDmAttribute* a) {
				a->SetElementTypeSymbol(CDmElement::GetStaticTypeSymbol());
				a->SetValue<DmElementHandle_t>(target);
			},
			[&](const CDmAttribute* a) {
				return a->GetValue<DmElementHandle_t>() == target &&
					a->GetElementTypeSymbol() == CDmElement::GetStaticTypeSymbol();
			}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(GetAttributeTypeName(c.m_nType));
		// Made one after the other, so the neighbours' records follow the changed one's.
		CDmAttribute* pChanged = e->SetValue("changed", 7);
		CDmAttribute* pAfter = e->SetValue("after", 0x5EED);
		CDmAttribute* pName = e->SetValue("label", "neighbour");
		const int countBefore = e->AttributeCount();

		ASSERT_TRUE(pChanged->ChangeType(c.m_nType));
		c.m_Set(pChanged);
		EXPECT_TRUE(c.m_IsSet(pChanged));
		// The flags a caller sees say nothing of the record: fresh long and short ones differ in the type alone
		// (and element values in being topological).
		const uint32 notRecord = ~(FATTRIB_TYPEMASK | FATTRIB_TOPOLOGICAL);
		EXPECT_EQ(e->CreateAttribute("long", c.m_nType)->GetFlags() & notRecord,
			e->CreateAttribute("short", AT_INT)->GetFlags() & notRecord);
		e->RemoveAttribute("long");
		e->RemoveAttribute("short");
		for (int i = 0; i < 4; ++i)
		{
			e->CreateAttribute("churn", AT_FLOAT);
			e->RemoveAttribute("churn");
		}
		EXPECT_TRUE(c.m_IsSet(pChanged));
		EXPECT_EQ(pAfter->GetValue<int>(), 0x5EED);
		EXPECT_STREQ(pAfter->GetName(), "after");
		EXPECT_EQ(pAfter->GetOwner(), e);
		EXPECT_STREQ(pName->GetStringValue(), "neighbour");
		EXPECT_EQ(e->AttributeCount(), countBefore);

		// Back to a number: converted where the value converts, the default otherwise; the required type goes.
		ASSERT_TRUE(pChanged->ChangeType(AT_INT));
		EXPECT_FALSE(pChanged->GetElementTypeSymbol().IsValid());
		EXPECT_TRUE(pChanged->SetValue(12));
		EXPECT_EQ(pChanged->GetValue<int>(), 12);
		EXPECT_EQ(pAfter->GetValue<int>(), 0x5EED);
		e->RemoveAttribute("changed");
		e->RemoveAttribute("after");
		e->RemoveAttribute("label");
	}
	// An element value held that way still counts as a reference until the element goes.
	CDmAttribute* pRef = e->SetValue("ref", 1);
	ASSERT_TRUE(pRef->ChangeType(AT_ELEMENT));
	EXPECT_TRUE(pRef->SetValue<DmElementHandle_t>(target));
	EXPECT_NE(g_pDataModel->FirstAttributeReference(target), nullptr);
	g_pDataModel->DestroyElement(e->GetHandle());
	EXPECT_EQ(g_pDataModel->FirstAttributeReference(target), nullptr);
	g_pDataModel->DestroyElement(target);
}

TEST_F(DataModelTest, ExternalStorageIsTheElementsMember)
{
	int memberCount = 7;
	DmElementHandle_t memberChild = DMELEMENT_HANDLE_INVALID;
	{
		CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e"));
		const DmElementHandle_t child = g_pDataModel->CreateElement("DmElement", "child");
		CDmAttribute* pCount = e->AddExternalAttribute("count", AT_INT, &memberCount);
		CDmAttribute* pChild = e->AddExternalAttribute("child", AT_ELEMENT, &memberChild);
		ASSERT_NE(pCount, nullptr);
		ASSERT_NE(pChild, nullptr);
		EXPECT_EQ(pCount->GetValueStorage(), static_cast<void*>(&memberCount));
		EXPECT_EQ(pCount->GetValue<int>(), 7);
		EXPECT_TRUE(pCount->SetValue(11));
		EXPECT_EQ(memberCount, 11);

		pChild->SetElementTypeSymbol(CDmElement::GetStaticTypeSymbol());
		EXPECT_TRUE(pChild->SetValue<DmElementHandle_t>(child));
		EXPECT_EQ(memberChild, child);
		EXPECT_EQ(pChild->GetElementTypeSymbol(), CDmElement::GetStaticTypeSymbol());
		// The reference counts through the member like any other element value.
		ASSERT_NE(g_pDataModel->FirstAttributeReference(child), nullptr);
		g_pDataModel->DestroyElement(e->GetHandle());
	}
	// Destroying the element left the members alone.
	EXPECT_EQ(memberCount, 11);
	EXPECT_NE(memberChild, DMELEMENT_HANDLE_INVALID);
}

// A member added by its name's symbol is the same attribute the text makes, and is refused for the same reasons.
TEST_F(DataModelTest, ExternalStorageBySymbolMatchesTheText)
{
	int byText = 3, bySymbol = 5, again = 0;
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e"));
	const CUtlSymbolLarge name = g_pDataModel->GetSymbol("bySymbol");
	CDmAttribute* pText = e->AddExternalAttribute("byText", AT_INT, &byText);
	CDmAttribute* pSymbol = e->AddExternalAttribute(name, AT_INT, &bySymbol);
	ASSERT_NE(pText, nullptr);
	ASSERT_NE(pSymbol, nullptr);
	EXPECT_EQ(e->FindAttribute("bySymbol"), pSymbol);
	EXPECT_EQ(pSymbol->GetNameSymbol(), name);
	EXPECT_EQ(pSymbol->GetValueStorage(), static_cast<void*>(&bySymbol));
	EXPECT_EQ(pSymbol->GetValue<int>(), 5);
	EXPECT_TRUE(pSymbol->IsFlagSet(FATTRIB_EXTERNAL));
	EXPECT_EQ(pSymbol->IsFlagSet(FATTRIB_EXTERNAL), pText->IsFlagSet(FATTRIB_EXTERNAL));
	EXPECT_TRUE(pSymbol->SetValue(9));
	EXPECT_EQ(bySymbol, 9);

	// Refused: a name the element has (added either way), a null or empty name, an invalid type, no storage.
	const int countBefore = e->AttributeCount();
	EXPECT_EQ(e->AddExternalAttribute(name, AT_INT, &again), nullptr);
	EXPECT_EQ(e->AddExternalAttribute(g_pDataModel->GetSymbol("byText"), AT_FLOAT, &again), nullptr);
	EXPECT_EQ(e->AddExternalAttribute("bySymbol", AT_INT, &again), nullptr);
	EXPECT_EQ(e->AddExternalAttribute(CUtlSymbolLarge(), AT_INT, &again), nullptr);
	EXPECT_EQ(e->AddExternalAttribute(g_pDataModel->GetSymbol(""), AT_INT, &again), nullptr);
	EXPECT_EQ(e->AddExternalAttribute(g_pDataModel->GetSymbol("badType"), AT_UNKNOWN, &again), nullptr);
	EXPECT_EQ(e->AddExternalAttribute(g_pDataModel->GetSymbol("noStorage"), AT_INT, nullptr), nullptr);
	EXPECT_EQ(e->AttributeCount(), countBefore);
	EXPECT_EQ(e->FindAttribute("bySymbol"), pSymbol);
	g_pDataModel->DestroyElement(e->GetHandle());
}

TEST_F(DataModelTest, IdMapFindsEveryElementAmongMany)
{
	// 100,000 ids over 65,536 buckets: most buckets hold several elements.
	constexpr int kCount = 100000;
	std::mt19937_64 rng(99);
	std::vector<DmElementId_t> ids(kCount);
	std::vector<DmElementHandle_t> handles(kCount);
	for (int i = 0; i < kCount; ++i)
	{
		ids[i] = IdOf(rng);
		handles[i] = g_pDataModel->CreateElement("DmElement", "n", DMFILEID_INVALID, &ids[i]);
		ASSERT_NE(handles[i], DMELEMENT_HANDLE_INVALID);
	}
	for (int i = 0; i < kCount; ++i)
		ASSERT_EQ(g_pDataModel->FindElementHandle(ids[i]), handles[i]) << i;
	for (int i = 0; i < kCount; i += 3)
		g_pDataModel->DestroyElement(handles[i]);
	for (int i = 0; i < kCount; ++i)
		ASSERT_EQ(g_pDataModel->FindElementHandle(ids[i]), i % 3 == 0 ? DMELEMENT_HANDLE_INVALID : handles[i]) << i;
	EXPECT_EQ(g_pDataModel->FindElementHandle(IdOf(rng)), DMELEMENT_HANDLE_INVALID);

	// A changed id is found under the new id only.
	const DmElementId_t fresh = IdOf(rng);
	EXPECT_EQ(g_pDataModel->ChangeElementId(handles[1], ids[1], fresh), handles[1]);
	EXPECT_EQ(g_pDataModel->FindElementHandle(fresh), handles[1]);
	EXPECT_EQ(g_pDataModel->FindElementHandle(ids[1]), DMELEMENT_HANDLE_INVALID);
	for (int i = 0; i < kCount; ++i)
		if (i % 3 != 0)
			g_pDataModel->DestroyElement(handles[i]);
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), 0);
}
