/*
 * Checks the conversion between KeyValues3 values and datamodel attributes in both directions. A
 * value is stored as an attribute of a node, the attribute's type and content are inspected, and
 * the value is read back, since a round trip alone would not show which stored form was chosen.
 * Later tests build element graphs by hand, with cycles, long chains and heavy sharing, and check
 * that reading them back stays bounded and logs a warning. A log capture has to exist before the
 * conversion whose warning it should catch.
 */
#include <mapdoclib/nodes/elementkv3.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelement.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/utlbinaryblock.h>
#include <plinth0/utlstring.h>
#include <dmxtestsupport/datamodeltest.h>
#include <logtestsupport/logcapture.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace
{
// Gives each test a fresh node to hang attributes on. Within a test the node is reused:
// CopyKV3ToDmAttribute replaces what an earlier call left under the same name, even when the
// attribute type changes, as from an int array to a bool array in ArrayKinds.
class ElementKV3Test : public DataModelTest
{
protected:
	void SetUp() override
	{
		DataModelTest::SetUp();
		m_pNode = NewElement("DmElement", "node");
	}

	static KeyValues3 Parse(const char* text)
	{
		KeyValues3 kv;
		CUtlString error;
		// EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. A
		// failed parse is reported and the test goes on with whatever kv holds.
		EXPECT_TRUE(LoadKV3Text_NoHeader(&kv, &error, text)) << error.Get() << "\n" << text;
		return kv;
	}
	// Stores text as "data" on the node and reads it back.
	KeyValues3 RoundTrip(const char* text)
	{
		const KeyValues3 in = Parse(text);
		// The stored attribute stays on the node after the call, so a test can check the returned
		// value and the stored form together.
		CopyKV3ToDmAttribute(&in, "data", m_pNode);
		KeyValues3 out;
		CopyDmAttributeToKV3(m_pNode, "data", &out);
		return out;
	}
	CDmElement* Sub(CDmElement* parent, const char* name)
	{
		const CDmAttribute* attr = parent->FindAttribute(name);
		// The type is checked before the handle is read, so a missing attribute and one of another
		// type both give null, and one null check in the caller covers both.
		return attr && attr->GetType() == AT_ELEMENT ? Element(attr->GetValue<DmElementHandle_t>()) : nullptr;
	}
	static std::string Text(const KeyValues3& kv)
	{
		CUtlString text;
		CUtlString error;
		SaveKV3Text_NoHeader(&kv, &error, &text);
		return text.Get();
	}

	CDmElement* m_pNode = nullptr;
};
} // namespace

TEST_F(ElementKV3Test, TableBecomesSubElementAndComesBackInMemberOrder)
{
	const KeyValues3 in = Parse("{ a = 1 b = \"x\" c = 2.5 }");
	CopyKV3ToDmAttribute(&in, "nodeData", m_pNode);
	CDmElement* data = Sub(m_pNode, "nodeData");
	ASSERT_NE(data, nullptr);
	EXPECT_STREQ(data->GetName(), "nodeData");
	EXPECT_STREQ(data->GetTypeString(), "DmElement");
	EXPECT_EQ(data->FindAttribute("a")->GetType(), AT_INT);
	EXPECT_EQ(data->GetValue<int>("a"), 1);
	EXPECT_STREQ(data->FindAttribute("b")->GetStringValue(), "x");
	// 2.5 is exact in a float, so storing it in a float attribute loses nothing and an exact
	// comparison holds.
	EXPECT_EQ(data->GetValue<float>("c"), 2.5f);

	KeyValues3 out;
	CopyDmAttributeToKV3(m_pNode, "nodeData", &out);
	ASSERT_TRUE(out.IsTable());
	ASSERT_EQ(out.GetMemberCount(), 3);
	EXPECT_STREQ(out.GetMemberNameText(0), "a");
	EXPECT_STREQ(out.GetMemberNameText(1), "b");
	EXPECT_STREQ(out.GetMemberNameText(2), "c");
	EXPECT_EQ(out.GetMember(0)->GetSubType(), KV3_SUBTYPE_INT32);
	EXPECT_EQ(out.GetMember(0)->GetInt(), 1);
	EXPECT_STREQ(out.GetMember(1)->GetString(), "x");
	// The value reads as a double, but its subtype still tells that it passed through a float
	// attribute.
	EXPECT_EQ(out.GetMember(2)->GetType(), KV3_TYPE_DOUBLE);
	EXPECT_EQ(out.GetMember(2)->GetSubType(), KV3_SUBTYPE_FLOAT32);
	EXPECT_EQ(out.GetMember(2)->GetDouble(), 2.5);
}

// An element's own name is an attribute called "name", so a table member of that name has to be
// stored under kKV3NameAttributeName or it would overwrite it. The match ignores case, which is
// why three spellings are tried.
TEST_F(ElementKV3Test, MemberCalledNameDoesNotRenameTheElement)
{
	for (const char* member : {"name", "NAME", "Name"})
	{
		const std::string text = std::string("{ ") + member + " = \"door\" }";
		const KeyValues3 in = Parse(text.c_str());
		CopyKV3ToDmAttribute(&in, "data", m_pNode);
		CDmElement* data = Sub(m_pNode, "data");
		ASSERT_NE(data, nullptr);
		EXPECT_STREQ(data->GetName(), "data") << member;
		EXPECT_STREQ(data->FindAttribute(kKV3NameAttributeName)->GetStringValue(), "door");
		KeyValues3 out;
		CopyDmAttributeToKV3(m_pNode, "data", &out);
		ASSERT_EQ(out.GetMemberCount(), 1);
		// The spelling is not kept: a member stored as "NAME" comes back as "name".
		EXPECT_STREQ(out.GetMemberNameText(0), "name");
		EXPECT_STREQ(out.GetMember(0)->GetString(), "door");
	}
}

// A typed array needs items of one kind, and rows of 2, 3 or 4 floats become vectors. What fits no
// typed array falls back to an element array: mixed items, rows of unequal length, tables, and an
// empty array, which has no item to take a type from. [[1, 2]] falls back too, because its row
// holds ints and not floats.
TEST_F(ElementKV3Test, ArrayKinds)
{
	struct Case
	{
		const char* text;
		int attributeType;
	};
	const Case cases[] = {
		{"[1, 2, 3]", AT_INT_ARRAY},
		{"[true, false]", AT_BOOL_ARRAY},
		{"[\"a\", \"b\"]", AT_STRING_ARRAY},
		{"[1.5, 2.5]", AT_FLOAT_ARRAY},
		{"[[1.0, 2.0], [3.0, 4.0]]", AT_VECTOR2_ARRAY},
		{"[[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]", AT_VECTOR3_ARRAY},
		{"[[1.0, 2.0, 3.0, 4.0]]", AT_VECTOR4_ARRAY},
		{"[1, \"x\"]", AT_ELEMENT_ARRAY},
		{"[[1.0, 2.0], [3.0, 4.0, 5.0]]", AT_ELEMENT_ARRAY},
		{"[[1, 2]]", AT_ELEMENT_ARRAY},
		{"[]", AT_ELEMENT_ARRAY},
		{"[{ a = 1 }]", AT_ELEMENT_ARRAY},
	};
	for (const Case& c : cases)
	{
		const KeyValues3 in = Parse((std::string("{ v = ") + c.text + " }").c_str());
		CopyKV3ToDmAttribute(in.GetMember(0), "data", m_pNode);
		const CDmAttribute* attr = m_pNode->FindAttribute("data");
		ASSERT_NE(attr, nullptr) << c.text;
		EXPECT_EQ(attr->GetType(), c.attributeType) << c.text;
	}
}

TEST_F(ElementKV3Test, MixedArrayBecomesNamedWrappers)
{
	const KeyValues3 out = RoundTrip("[1, \"x\"]");
	const CDmAttribute* attr = m_pNode->FindAttribute("data");
	ASSERT_EQ(attr->GetType(), AT_ELEMENT_ARRAY);
	const CUtlVector<DmElementHandle_t>& items = attr->ArrayStorage<DmElementHandle_t>();
	ASSERT_EQ(items.Count(), 2);
	// A wrapper is named after its index and holds the item under "value". Reading back takes the
	// wrappers off again, so the result is the plain pair 1 and "x".
	EXPECT_STREQ(Element(items[0])->GetName(), "array_0");
	EXPECT_STREQ(Element(items[1])->GetName(), "array_1");
	EXPECT_EQ(Element(items[0])->FindAttribute("value")->GetType(), AT_INT);
	EXPECT_EQ(Element(items[1])->FindAttribute("value")->GetType(), AT_STRING);
	ASSERT_EQ(out.GetArrayElementCount(), 2);
	EXPECT_EQ(const_cast<KeyValues3&>(out).GetArrayElement(0)->GetInt(), 1);
	EXPECT_STREQ(const_cast<KeyValues3&>(out).GetArrayElement(1)->GetString(), "x");
}

TEST_F(ElementKV3Test, VectorsAndFloatArraysComeBackTyped)
{
	KeyValues3 triples = RoundTrip("[[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]");
	ASSERT_EQ(triples.GetArrayElementCount(), 2);
	KeyValues3* second = triples.GetArrayElement(1);
	// A vector array gives each row back as one vector value, not as a general array of three
	// numbers.
	EXPECT_EQ(second->GetSubType(), KV3_SUBTYPE_VECTOR);
	float v[3];
	ASSERT_TRUE(second->GetFloatArray(3, v));
	EXPECT_EQ(v[2], 6.0f);

	// A flat list of three floats could be taken for one vector. It is stored as a float array and
	// comes back with the array subtype, so the two cases stay distinct.
	KeyValues3 single = RoundTrip("[1.0, 2.0, 3.0]");
	EXPECT_EQ(m_pNode->FindAttribute("data")->GetType(), AT_FLOAT_ARRAY);
	EXPECT_TRUE(single.IsTypedArray());
	EXPECT_EQ(single.GetSubType(), KV3_SUBTYPE_ARRAY);
	EXPECT_EQ(single.GetArrayElementCount(), 3);
}

// The form that comes back depends on the item type and the length: 3 ints give a typed array, 31
// ints an untyped one whose items are separate INT32 values, and 31 floats are still typed. The
// limit for ints thus lies somewhere from 3 to 30 items.
TEST_F(ElementKV3Test, LongIntAndFloatArraysSwitchForm)
{
	std::string ints = "[";
	std::string floats = "[";
	for (int i = 0; i < 31; ++i)
	{
		ints += std::to_string(i) + ",";
		// The ".5" gives every item a fraction (0.5, 1.5 up to 30.5), so the list is stored as
		// floats and not as ints.
		floats += std::to_string(i) + ".5,";
	}
	ints += "]";
	floats += "]";
	KeyValues3 outInts = RoundTrip(ints.c_str());
	EXPECT_FALSE(outInts.IsTypedArray());
	ASSERT_EQ(outInts.GetArrayElementCount(), 31);
	EXPECT_EQ(outInts.GetArrayElement(30)->GetSubType(), KV3_SUBTYPE_INT32);
	EXPECT_EQ(outInts.GetArrayElement(30)->GetInt(), 30);

	KeyValues3 outFloats = RoundTrip(floats.c_str());
	EXPECT_TRUE(outFloats.IsTypedArray());
	EXPECT_EQ(outFloats.GetArrayElementCount(), 31);

	KeyValues3 shortInts = RoundTrip("[1, 2, 3]");
	EXPECT_TRUE(shortInts.IsTypedArray());
}

// A string attribute has no room for a subtype. The value is therefore stored in a wrapper element
// whose "specific_type" names the subtype, and reading back uses that to restore it on a plain
// string value.
TEST_F(ElementKV3Test, SpecificSubtypeSurvivesThroughItsWrapper)
{
	KeyValues3 in;
	in.SetString("materials/rock.zmat", KV3_SUBTYPE_RESOURCE_NAME);
	CopyKV3ToDmAttribute(&in, "data", m_pNode);
	CDmElement* wrapper = Sub(m_pNode, "data");
	ASSERT_NE(wrapper, nullptr);
	EXPECT_STREQ(wrapper->GetName(), "value_with_specific_type");
	EXPECT_STREQ(wrapper->FindAttribute("specific_type")->GetStringValue(), "resource_name");
	KeyValues3 out;
	CopyDmAttributeToKV3(m_pNode, "data", &out);
	EXPECT_EQ(out.GetSubType(), KV3_SUBTYPE_RESOURCE_NAME);
	EXPECT_STREQ(out.GetString(), "materials/rock.zmat");
}

TEST_F(ElementKV3Test, ASpecificValueWhoseNameIsTakenByAnotherTypeMakesNoElement)
{
	// "name" is stored under the name-attribute stand-in, so a table that also has a member of that stand-in's name
	// gives two values one attribute name: the first (an int) keeps it, and the wrapper of the second, which has
	// nowhere to hang, is not made at all.
	KeyValues3 in;
	in.SetToEmptyTable();
	// Added first on purpose: the member that is converted first keeps the shared attribute name.
	// Swapping these two lines would change which value survives.
	in.FindOrCreateMember("name")->SetInt(1);
	in.FindOrCreateMember(kKV3NameAttributeName)->SetString("materials/rock.zmat", KV3_SUBTYPE_RESOURCE_NAME);
	// Counted just before the conversion, so the difference is what the conversion itself leaves
	// alive. A wrapper made and then left without an owner would show as before + 2.
	const int before = g_pDataModel->GetLiveElementCount();
	testsupport::CLogCapture log;
	CopyKV3ToDmAttribute(&in, "data", m_pNode);
	CDmElement* table = Sub(m_pNode, "data");
	ASSERT_NE(table, nullptr);
	const CDmAttribute* kept = table->FindAttribute(kKV3NameAttributeName);
	ASSERT_NE(kept, nullptr);
	EXPECT_EQ(kept->GetType(), AT_INT);
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), before + 1) << "the table's element and nothing else";
	EXPECT_TRUE(log.Has("not stored")) << log.All();
}

TEST_F(ElementKV3Test, EmptyContainers)
{
	KeyValues3 emptyArray = RoundTrip("[]");
	EXPECT_TRUE(emptyArray.IsArray());
	EXPECT_EQ(emptyArray.GetArrayElementCount(), 0);
	// Takes the place of the empty array under "data", so the element checked below is the one
	// made for the table.
	KeyValues3 emptyTable = RoundTrip("{}");
	EXPECT_TRUE(emptyTable.IsTable());
	EXPECT_EQ(emptyTable.GetMemberCount(), 0);
	EXPECT_EQ(Sub(m_pNode, "data")->AttributeCount(), 1); // only its own name
}

TEST_F(ElementKV3Test, IntBeyond32BitsIsNotStoredAndWarnsNamingTheMember)
{
	testsupport::CLogCapture log;
	// 4294967296 is 2 to the power of 32, one more than 32 bits can hold. Its low 32 bits are all
	// zero, so cutting it down would give 0 as well; it is the warning that shows the value was
	// refused.
	const KeyValues3 in = Parse("{ big = 4294967296 }");
	CopyKV3ToDmAttribute(&in, "data", m_pNode);
	CDmElement* data = Sub(m_pNode, "data");
	ASSERT_NE(data, nullptr);
	ASSERT_NE(data->FindAttribute("big"), nullptr);
	EXPECT_EQ(data->GetValue<int>("big"), 0);
	EXPECT_TRUE(log.Has("'big'")) << log.All();

	// A value that carries an unsigned 64-bit type gets an attribute of that width, so the same
	// number is kept whole here.
	KeyValues3 asUint;
	asUint.SetUInt64(4294967296ull);
	CopyKV3ToDmAttribute(&asUint, "u", m_pNode);
	EXPECT_EQ(m_pNode->FindAttribute("u")->GetType(), AT_UINT64);
	EXPECT_EQ(m_pNode->GetValue<uint64>("u"), 4294967296ull);
}

TEST_F(ElementKV3Test, ValueOfAnotherTypeKeepsTheOldAttributeAndWarns)
{
	testsupport::CLogCapture log;
	m_pNode->SetValue<float>("speed", 3.0f);
	KeyValues3 in;
	in.SetString("fast");
	// Unlike CopyKV3ToDmAttribute, this call respects the type of an attribute that already
	// exists: a string does not fit the float, so 3.0 stays.
	ConvertKV3ToDmAttribute("speed", &in, m_pNode);
	EXPECT_EQ(m_pNode->FindAttribute("speed")->GetType(), AT_FLOAT);
	EXPECT_EQ(m_pNode->GetValue<float>("speed"), 3.0f);
	EXPECT_TRUE(log.Has("'speed'")) << log.All();
}

// Converting a double outside the target's range to an integer is undefined in C++, so the readers
// have to limit it first. Fractions are cut towards zero: -2.9 gives -2. NaN gives 0.
TEST_F(ElementKV3Test, NumericReadsClampDoublesBeforeConversion)
{
	struct Case
	{
		double value;
		int64 asInt64;
		uint64 asUInt64;
		int32 asInt32;
	};
	const double nan = std::nan("");
	// Negative values reach the unsigned reader by way of the signed one: -2.9 becomes -2 and then
	// 2^64 - 2, and -1e300 stops at the int64 minimum, which is 2^63 unsigned. 9.3e18 lies between
	// the two maxima, about 9.22e18 and 1.84e19, so it is limited as signed but exact as unsigned.
	const Case cases[] = {
		{2.9, 2, 2, 2},
		{-2.9, -2, uint64(-2), -2},
		{1e300, std::numeric_limits<int64>::max(), std::numeric_limits<uint64>::max(), -1},
		{-1e300, std::numeric_limits<int64>::min(), uint64(std::numeric_limits<int64>::min()), 0},
		{nan, 0, 0, 0},
		{9.3e18, std::numeric_limits<int64>::max(), 9300000000000000000ull, -1},
	};
	for (const Case& c : cases)
	{
		KeyValues3 kv;
		kv.SetDouble(c.value);
		EXPECT_EQ(KV3ReadInt64(&kv), c.asInt64) << c.value;
		EXPECT_EQ(KV3ReadUInt64(&kv), c.asUInt64) << c.value;
	}
	// A double far out of range stored as "int" is refused rather than wrapped.
	testsupport::CLogCapture log;
	KeyValues3 huge = Parse("{ h = 1.0e300 }");
	ConvertKV3ToDmAttribute("h", huge.GetMember(0), m_pNode);
	EXPECT_EQ(m_pNode->FindAttribute("h")->GetType(), AT_FLOAT);
}

TEST_F(ElementKV3Test, ElementCycleEndsTheConversionWithAWarning)
{
	CDmElement* a = NewElement("DmElement", "a");
	CDmElement* b = NewElement("DmElement", "b");
	a->SetValue<int>("x", 1);
	a->SetValue<DmElementHandle_t>("next", b->GetHandle());
	b->SetValue<DmElementHandle_t>("back", a->GetHandle());
	m_pNode->SetValue<DmElementHandle_t>("data", a->GetHandle());

	testsupport::CLogCapture log;
	KeyValues3 out;
	CopyDmAttributeToKV3(m_pNode, "data", &out);
	ASSERT_TRUE(out.IsTable());
	EXPECT_EQ(out.FindMemberNoHint("x")->GetInt(), 1);
	KeyValues3* next = out.FindMemberNoHint("next");
	ASSERT_NE(next, nullptr);
	ASSERT_TRUE(next->IsTable());
	// The path is a, "next" to b, "back" to a, which is still being converted at that point. The
	// link that closes the cycle stays as a null member, and everything before it is kept.
	EXPECT_TRUE(next->FindMemberNoHint("back")->IsNull());
	EXPECT_TRUE(log.Has("refers to itself")) << log.All();
}

TEST_F(ElementKV3Test, ScalarKindsRoundTrip)
{
	KeyValues3 out = RoundTrip("{ t = true s = \"hi\" n = null }");
	ASSERT_TRUE(out.IsTable());
	EXPECT_EQ(out.FindMemberNoHint("t")->GetSubType(), KV3_SUBTYPE_BOOL8);
	EXPECT_TRUE(out.FindMemberNoHint("t")->GetBool());
	EXPECT_STREQ(out.FindMemberNoHint("s")->GetString(), "hi");
	// Null members have no attribute counterpart and are dropped.
	EXPECT_EQ(out.FindMemberNoHint("n"), nullptr);

	KeyValues3 blob;
	const uint8 bytes[] = {1, 2, 3};
	blob.SetBinaryBlob(bytes, 3);
	CopyKV3ToDmAttribute(&blob, "b", m_pNode);
	KeyValues3 blobOut;
	CopyDmAttributeToKV3(m_pNode, "b", &blobOut);
	ASSERT_EQ(blobOut.GetBinaryBlobSize(), 3u);
	EXPECT_EQ(blobOut.GetBinaryBlobData()[2], 3);
	// Saving the table as text shows that the value read back is also fit for writing out.
	EXPECT_NE(Text(out).find("hi"), std::string::npos);
}

TEST_F(ElementKV3Test, AStoredChainNestedBeyondTheLimitStopsWithAWarningAtEveryKindOfLink)
{
	// A damaged file can nest without end; the conversion back follows at most 1024 levels of either link: tables
	// held by "element" attributes, and array wrappers held by "element_array" attributes in their "value".
	constexpr int kChainDepth = 3000;
	constexpr int kLimit = 1024;
	struct Case_t
	{
		const char* m_pWhat;
		bool m_bArrays;
	};
	const Case_t cases[] = {{"tables", false}, {"array wrappers", true}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		CDmElement* top = NewElement("DmElement", "top");
		CDmElement* at = top;
		for (int i = 0; i < kChainDepth; ++i)
		{
			// The name is the one the conversion gives to the wrapper of item 0, so in the array
			// case the chain has the same shape as stored nested arrays.
			CDmElement* next = NewElement("DmElement", "array_0");
			if (c.m_bArrays)
			{
				// The top holds the chain under "data", the attribute that is converted. Below it
				// the link has to be "value", where a wrapper keeps its item.
				CDmAttribute* link = at->CreateAttribute(at == top ? "data" : "value", AT_ELEMENT_ARRAY);
				ASSERT_NE(link, nullptr);
				CDmArrayRef<DmElementHandle_t> handles(link);
				handles.SetCount(1);
				handles.Set(0, next->GetHandle());
			}
			else
			{
				at->SetValue<DmElementHandle_t>(at == top ? "data" : "down", next->GetHandle());
			}
			at = next;
		}
		at->SetValue<int>("value", 7);

		testsupport::CLogCapture log;
		KeyValues3 out;
		CopyDmAttributeToKV3(top, "data", &out);
		int depth = 0;
		// Walks down one link at a time and counts the links that lead to a value. A loop is
		// enough, as each level has at most one inner value to follow.
		for (const KeyValues3* kv = &out;;)
		{
			const KeyValues3* inner = nullptr;
			if (c.m_bArrays && kv->IsArray() && kv->GetArrayElementCount() == 1)
				inner = const_cast<KeyValues3*>(kv)->GetArrayElement(0);
			else if (!c.m_bArrays && kv->IsTable())
				inner = const_cast<KeyValues3*>(kv)->FindMemberNoHint("down");
			// Null marks the place where the conversion stopped; a missing inner value means the
			// end of the chain was reached.
			if (!inner || inner->IsNull())
				break;
			++depth;
			kv = inner;
		}
		// Accepts depths from 513 to 1024. A chain copied without a limit would count about 3000.
		EXPECT_GT(depth, kLimit / 2) << "the chain is followed down to the limit";
		EXPECT_LE(depth, kLimit) << "and no further";
		EXPECT_TRUE(log.Has("is nested deeper than 1024")) << log.All();
	}
}

namespace
{
// Counts a table and the tables nested in its members. A shared element counts once for each copy
// made of it, while nulls left in place of a copy count nothing. Arrays are not entered. It
// recurses once per level, so it suits shallow values such as the 21 levels below.
int CountTables(const KeyValues3& kv)
{
	int count = kv.IsTable() ? 1 : 0;
	if (kv.IsTable())
	{
		for (int i = 0; i < kv.GetMemberCount(); ++i)
			count += CountTables(*kv.GetMember(i));
	}
	return count;
}
} // namespace

TEST_F(ElementKV3Test, ElementsSharedAtEveryLevelAreCopiedOnlyUpToABudget)
{
	// A damaged file can make both members of every table refer to the same element one level down: copied out in
	// full, 20 such levels would give 2^21 tables. A shared element is copied again only while the repeats stay in
	// bounds; the first copy of each is always whole, and a share that stays small is copied at every reference.
	constexpr int kLevels = 20;
	// One more than kLevels, because the last element is the leaf. Copied in full, the levels
	// would give 1 + 2 + 4 and so on up to 2^20 tables, 2097151 in all, from just 21 elements.
	CDmElement* levels[kLevels + 1];
	for (int i = 0; i <= kLevels; ++i)
		levels[i] = NewElement("DmElement", "level");
	for (int i = 0; i < kLevels; ++i)
	{
		levels[i]->SetValue<DmElementHandle_t>("a", levels[i + 1]->GetHandle());
		levels[i]->SetValue<DmElementHandle_t>("b", levels[i + 1]->GetHandle());
	}
	levels[kLevels]->SetValue<int>("leaf", 7);
	m_pNode->SetValue<DmElementHandle_t>("data", levels[0]->GetHandle());

	testsupport::CLogCapture log;
	KeyValues3 out;
	CopyDmAttributeToKV3(m_pNode, "data", &out);
	const int tables = CountTables(out);
	EXPECT_LT(tables, 1 << 20) << "the copies stay within the budget";
	EXPECT_GT(tables, 1 << 15) << "shared elements are still copied while in budget";
	const KeyValues3* kv = &out;
	// "a" is the first member at every level, so following it goes through the first copy of each
	// element. Twenty steps lead from level 0 to the leaf; a null on the way would end the loop
	// early and fail the table check.
	for (int i = 0; i < kLevels && kv && kv->IsTable(); ++i)
		kv = const_cast<KeyValues3*>(kv)->FindMemberNoHint("a");
	ASSERT_NE(kv, nullptr);
	ASSERT_TRUE(kv->IsTable());
	EXPECT_EQ(const_cast<KeyValues3*>(kv)->FindMemberNoHint("leaf")->GetInt(), 7) << "the first copy is whole";
	EXPECT_TRUE(log.Has("is referred to too often")) << log.All();

	// Two references to one small element: both members hold it.
	CDmElement* shared = NewElement("DmElement", "shared");
	shared->SetValue<int>("x", 3);
	CDmElement* top = NewElement("DmElement", "top");
	top->SetValue<DmElementHandle_t>("p", shared->GetHandle());
	top->SetValue<DmElementHandle_t>("q", shared->GetHandle());
	m_pNode->SetValue<DmElementHandle_t>("small", top->GetHandle());
	KeyValues3 small;
	// The conversion above ran out of its budget, yet both copies are expected here, so what one
	// call uses up does not count against the next.
	CopyDmAttributeToKV3(m_pNode, "small", &small);
	ASSERT_TRUE(small.IsTable());
	for (const char* member : {"p", "q"})
	{
		const KeyValues3* copy = small.FindMemberNoHint(member);
		ASSERT_NE(copy, nullptr) << member;
		ASSERT_TRUE(copy->IsTable()) << member;
		EXPECT_EQ(const_cast<KeyValues3*>(copy)->FindMemberNoHint("x")->GetInt(), 3) << member;
	}
}

TEST_F(ElementKV3Test, ALargeSharedElementIsCopiedOnlyWhileTheRepeatedValuesStayInBudget)
{
	// Few references to one element that holds many values cost as much as many references to a small one: what
	// the budget counts is the values the repeated copies make, so an array of 20000 ints shared by 200 members is
	// not copied out 200 times (four million values from a few hundred kilobytes of file).
	constexpr int kValues = 20000;
	constexpr int kReferences = 200;
	CDmElement* shared = NewElement("DmElement", "shared");
	{
		CDmAttribute* ints = shared->CreateAttribute("ints", AT_INT_ARRAY);
		ASSERT_NE(ints, nullptr);
		CUtlVector<int> values;
		values.SetCount(kValues);
		for (int i = 0; i < kValues; ++i)
			values[i] = i;
		CDmArrayRef<int>(ints).SwapArray(values);
	}
	CDmElement* top = NewElement("DmElement", "top");
	for (int i = 0; i < kReferences; ++i)
	{
		char name[16];
		std::snprintf(name, sizeof(name), "m%d", i);
		top->SetValue<DmElementHandle_t>(name, shared->GetHandle());
	}
	m_pNode->SetValue<DmElementHandle_t>("data", top->GetHandle());

	testsupport::CLogCapture log;
	KeyValues3 out;
	CopyDmAttributeToKV3(m_pNode, "data", &out);
	ASSERT_TRUE(out.IsTable());
	// A reference that is not copied still leaves its member behind as null, so the count is 200
	// however many copies were made.
	ASSERT_EQ(out.GetMemberCount(), kReferences) << "every member is there, copied or left null";
	int copies = 0;
	for (int i = 0; i < out.GetMemberCount(); ++i)
	{
		KeyValues3* member = out.GetMember(i);
		if (!member->IsTable())
			continue;
		KeyValues3* ints = member->FindMemberNoHint("ints");
		ASSERT_NE(ints, nullptr);
		// The budget decides on a shared element as a whole: a member holds all 20000 ints or is
		// null, not an array cut short.
		ASSERT_EQ(ints->GetArrayElementCount(), kValues) << "a copy made is whole";
		++copies;
	}
	// The first copy is not a repeat, so it takes a second one to show that sharing is allowed at
	// all. The upper bound lets through at most 99 copies, just under two million ints.
	EXPECT_GE(copies, 2) << "a shared element is copied while in budget";
	EXPECT_LT(copies, kReferences / 2) << "but not for every reference";
	EXPECT_TRUE(log.Has("is referred to too often")) << log.All();
}
