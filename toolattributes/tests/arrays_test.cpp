// Array attributes: counting, element attributes, insertion, removal, swapping, creators and index checks.
#include "testowners.h"

#include <gtest/gtest.h>

namespace
{
// Writes the vector directly and not through an attribute, so the protocol under test hears
// nothing of the setup.
void SetInts(CUtlVector<int32>* array, std::initializer_list<int32> values)
{
	array->RemoveAll();
	for (int32 value : values)
		array->AddToTail(value);
}

// Gives one text to compare in place of a loop: {5, 8} becomes "5 8" and an empty array "".
std::string Ints(const CUtlVector<int32>& array)
{
	std::string text;
	for (int32 value : array)
		text += (text.empty() ? "" : " ") + std::to_string(value);
	return text;
}

// Taking two elements from index 1 of 5 6 7 8 leaves 5 8. The listeners hear one change for the
// whole removal, not one for each element.
TEST(ToolAttrArrays, RemoveElementsClosesTheGap)
{
	CTestOwner owner;
	SetInts(&owner.m_IntArray, {5, 6, 7, 8});
	g_TestEvents.clear();
	EXPECT_TRUE(TestOwnerAttributes().m_IntArray.RemoveElements(owner.Instance(), 1, 2));
	EXPECT_EQ(Ints(owner.m_IntArray), "5 8");
	EXPECT_EQ(TakeEvents(), "changing:IntArray changed:IntArray");
}

// One bad call on a four-element array. The meaning of the last field depends on the operation: a
// count for "remove", the second index for "swap", and unused for "insert" and "element".
struct BadIndexCase_t
{
	// Picks the branch in the test body, so a new operation needs a branch there as well.
	const char* m_pszOperation;
	int32 m_nIndex;
	int32 m_nCount;
};

// Carries no state of its own; it only lets each row of the table below run as a test by itself.
class ToolAttrArrayIndexTest : public testing::TestWithParam<BadIndexCase_t>
{
};

// Out-of-range indexes change nothing and answer false or null, never reaching the vector's own checks.
TEST_P(ToolAttrArrayIndexTest, OutOfRangeChangesNothing)
{
	const BadIndexCase_t& c = GetParam();
	CTestOwner owner;
	SetInts(&owner.m_IntArray, {5, 6, 7, 8});
	IToolAttr_Array* array = TestOwnerAttributes().m_IntArray.AsArray();
	const std::string operation = c.m_pszOperation;
	if (operation == "remove")
	{
		EXPECT_FALSE(array->RemoveElements(owner.Instance(), c.m_nIndex, c.m_nCount));
	}
	else if (operation == "insert")
	{
		EXPECT_EQ(array->InsertElement(owner.Instance(), c.m_nIndex), nullptr);
	}
	else if (operation == "swap")
	{
		EXPECT_FALSE(array->SwapElements(owner.Instance(), c.m_nIndex, c.m_nCount));
	}
	else
	{
		// A misspelt operation in the table fails here instead of passing silently as an element
		// lookup.
		ASSERT_EQ(operation, "element");
		EXPECT_EQ(array->GetElementAttribute(owner.Instance(), c.m_nIndex), nullptr);
	}
	// Shared by all the operations: whatever was refused, the four elements must be as they were.
	EXPECT_EQ(Ints(owner.m_IntArray), "5 6 7 8");
	g_TestEvents.clear();
}

// The rows sit at the edges of four elements. Removing 2 from index 3 would end at 5, one too
// many. Index 4 is past the end for "remove" and "element", while "insert" fails only from 5,
// because inserting at 4 appends. A count of 0x7fffffff from index 2 would overflow a 32-bit sum,
// so a check written as index plus count could let it through.
INSTANTIATE_TEST_SUITE_P(ToolAttributes, ToolAttrArrayIndexTest,
	testing::Values(BadIndexCase_t{"remove", 0, 0}, BadIndexCase_t{"remove", 1, -1}, BadIndexCase_t{"remove", 3, 2},
		BadIndexCase_t{"remove", 4, 1}, BadIndexCase_t{"remove", -1, 2}, BadIndexCase_t{"remove", 0, 5},
		BadIndexCase_t{"remove", 2, 0x7fffffff}, BadIndexCase_t{"insert", -1, 0}, BadIndexCase_t{"insert", 5, 0},
		BadIndexCase_t{"swap", 0, 4}, BadIndexCase_t{"swap", -1, 0}, BadIndexCase_t{"element", 4, 0},
		BadIndexCase_t{"element", -1, 0}));

// An element attribute stands for an index and not for one owner's element, so the index must be
// checked against the array of the owner given with each call.
TEST(ToolAttrArrays, ElementWriteOutsideTheCurrentElementsIsRefused)
{
	CTestOwner owner;
	SetInts(&owner.m_IntArray, {1, 2, 3});
	IToolAttr_Array* array = TestOwnerAttributes().m_IntArray.AsArray();
	IBaseToolAttr* third = array->GetElementAttribute(owner.Instance(), 2);
	ASSERT_NE(third, nullptr);
	// The same element attribute used on a shorter array of another owner.
	CTestOwner shorter;
	SetInts(&shorter.m_IntArray, {1});
	g_TestEvents.clear();
	// Index 2 does not exist in the one-element array. The write is refused before the change
	// opens, so no event is recorded.
	EXPECT_FALSE(third->AsValue()->SetValueFromString(shorter.Instance(), "9", 0));
	EXPECT_EQ(Ints(shorter.m_IntArray), "1");
	EXPECT_EQ(TakeEvents(), "");
	// Starts as "x" so that the test can tell an answer from an untouched output: an absent
	// integer element reads as "0".
	CUtlString text = "x";
	third->AsValue()->GetValueAsString(shorter.Instance(), &text);
	EXPECT_STREQ(text.Get(), "0");
}

// Element attributes take their name and editor from the array attribute. They are made on demand
// and kept, so asking again gives the same pointer.
TEST(ToolAttrArrays, ElementEditNotifiesOnceNamingTheElementAttribute)
{
	CTestOwner owner;
	SetInts(&owner.m_IntArray, {5, 6, 7});
	CConcreteToolAttrGetForModify<CUtlVector<int32>, CTestOwner> attribute("Numbers",
		[](CTestOwner* o) -> const CUtlVector<int32>& { return o->m_IntArray; },
		[](CTestOwner* o) -> CUtlVector<int32>& { return o->m_IntArray; });
	attribute.m_pfnOnPreValueChange = &RecordPreChange;
	attribute.AppendMetadataValue("editor", "NumberEditor");
	IBaseToolAttr* element = attribute.GetElementAttribute(owner.Instance(), 1);
	ASSERT_NE(element, nullptr);
	EXPECT_STREQ(element->GetName(), "Numbers");
	EXPECT_STREQ(element->GetEditorWidget(), "NumberEditor");
	// Asking for index 1 also made the element attribute for index 0, so there are two although
	// the array holds three elements.
	EXPECT_EQ(attribute.m_ElementAttributes.Count(), 2);
	g_TestEvents.clear();
	EXPECT_TRUE(element->AsValue()->SetValueFromString(owner.Instance(), "60", 0));
	EXPECT_EQ(Ints(owner.m_IntArray), "5 60 7");
	// The array attribute's own hook does not run for an element edit.
	EXPECT_EQ(TakeEvents(), "changing:Numbers changed:Numbers");
	// Index 0 comes from the kept list, and the count below stays at 2.
	EXPECT_EQ(attribute.GetElementAttribute(owner.Instance(), 0), attribute.m_ElementAttributes[0]);
	EXPECT_EQ(attribute.m_ElementAttributes.Count(), 2);
}

// The creation mode goes from 0 without a creator to 1 with one, and to 2 once new-element
// parameters can be supplied as well.
TEST(ToolAttrArrays, InsertWithoutCreatorPutsZeroAndWithCreatorItsValue)
{
	CTestOwner owner;
	SetInts(&owner.m_IntArray, {5, 6});
	CConcreteToolAttrGetForModify<CUtlVector<int32>, CTestOwner> attribute("Numbers",
		[](CTestOwner* o) -> const CUtlVector<int32>& { return o->m_IntArray; },
		[](CTestOwner* o) -> CUtlVector<int32>& { return o->m_IntArray; });
	EXPECT_EQ(attribute.GetElementCreationMode(), 0);
	IBaseToolAttr* inserted = attribute.InsertElement(owner.Instance(), 0);
	ASSERT_NE(inserted, nullptr);
	EXPECT_EQ(Ints(owner.m_IntArray), "0 5 6");
	// Index 3 equals the current count, which is allowed and appends.
	EXPECT_NE(attribute.InsertElement(owner.Instance(), 3), nullptr);
	EXPECT_EQ(Ints(owner.m_IntArray), "0 5 6 0");

	attribute.m_pfnCreateElement = [](CTestOwner* o, const KeyValues3&, int32* out) { *out = o->m_Int; };
	EXPECT_EQ(attribute.GetElementCreationMode(), 1);
	// The creator reads the owner when an element is inserted, so the 42 set here, after the
	// creator was installed, is what arrives in the array.
	owner.m_Int = 42;
	EXPECT_NE(attribute.InsertElement(owner.Instance(), 1), nullptr);
	EXPECT_EQ(Ints(owner.m_IntArray), "0 42 5 6 0");
	attribute.m_pfnGetNewElementParams = [](CTestOwner*, KeyValues3* out) { out->SetInt(3); };
	EXPECT_EQ(attribute.GetElementCreationMode(), 2);
	g_TestEvents.clear();
}

// Inserting from parameters needs a creator. The second half installs the static hooks, which take
// their arguments in another form and count for the creation mode just as the owner hooks do.
TEST(ToolAttrArrays, InsertFromParamsUsesTheCreators)
{
	CTestOwner owner;
	CConcreteToolAttrGetForModify<CUtlVector<int32>, CTestOwner> attribute("Numbers",
		[](CTestOwner* o) -> const CUtlVector<int32>& { return o->m_IntArray; },
		[](CTestOwner* o) -> CUtlVector<int32>& { return o->m_IntArray; });
	g_TestEvents.clear();
	KeyValues3 params;
	params.SetInt(77);
	// With no creator the parameters cannot become an element, so the call is refused without
	// opening a change.
	EXPECT_EQ(attribute.InsertElementFromParams(owner.Instance(), 0, &params), nullptr);
	EXPECT_EQ(TakeEvents(), "");
	KeyValues3 filled;
	EXPECT_FALSE(attribute.GetNewElementParams(owner.Instance(), &filled));

	attribute.m_pfnCreateElementStatic = [](const KeyValues3& given, CTestOwner*, int32* out) {
		*out = const_cast<KeyValues3&>(given).GetInt();
	};
	attribute.m_pfnGetNewElementParamsStatic = [](KeyValues3* out) { out->SetInt(77); };
	EXPECT_EQ(attribute.GetElementCreationMode(), 2);
	ASSERT_TRUE(attribute.GetNewElementParams(owner.Instance(), &filled));
	// The 77 travels from the parameter hook into the filled KeyValues3, and from there through
	// the creator into the array.
	EXPECT_NE(attribute.InsertElementFromParams(owner.Instance(), 0, &filled), nullptr);
	EXPECT_EQ(Ints(owner.m_IntArray), "77");
	EXPECT_EQ(TakeEvents(), "changing:Numbers changed:Numbers");
}

// Only the two named elements trade places; the "b" between them must stay.
TEST(ToolAttrArrays, SwapExchangesTexts)
{
	CTestOwner owner;
	owner.m_StringArray.AddToTail("a");
	owner.m_StringArray.AddToTail("b");
	owner.m_StringArray.AddToTail("c");
	EXPECT_TRUE(TestOwnerAttributes().m_StringArray.SwapElements(owner.Instance(), 0, 2));
	EXPECT_STREQ(owner.m_StringArray[0].Get(), "c");
	EXPECT_STREQ(owner.m_StringArray[1].Get(), "b");
	EXPECT_STREQ(owner.m_StringArray[2].Get(), "a");
	g_TestEvents.clear();
}

// An element of the outer array is itself an array attribute. Its calls take the outer owner's
// handle, and the element finds its inner vector from that.
TEST(ToolAttrArrays, ArrayOfArraysHandsOutArrayElements)
{
	CTestOwner owner;
	TestOwnerAttributes_t& a = TestOwnerAttributes();
	// The outer array needs an element first, since an inner array attribute is handed out only
	// for an index that exists.
	ASSERT_NE(a.m_StringArrayArray.InsertElement(owner.Instance(), 0), nullptr);
	IBaseToolAttr* inner = a.m_StringArrayArray.GetElementAttribute(owner.Instance(), 0);
	ASSERT_NE(inner, nullptr);
	EXPECT_EQ(inner->GetValueKind(), TOOLATTR_VALUE_ARRAY);
	IToolAttr_Array* innerArray = inner->AsArray();
	ASSERT_NE(innerArray, nullptr);
	IBaseToolAttr* text = innerArray->InsertElement(owner.Instance(), 0);
	ASSERT_NE(text, nullptr);
	EXPECT_TRUE(text->AsValue()->SetValueFromString(owner.Instance(), "deep", 0));
	ASSERT_EQ(owner.m_StringArrayArray.Count(), 1);
	ASSERT_EQ(owner.m_StringArrayArray[0].Count(), 1);
	EXPECT_STREQ(owner.m_StringArrayArray[0][0].Get(), "deep");
	// Removing the outer element takes the inner array and its text with it.
	EXPECT_TRUE(a.m_StringArrayArray.RemoveElements(owner.Instance(), 0, 1));
	EXPECT_EQ(owner.m_StringArrayArray.Count(), 0);
	g_TestEvents.clear();
}

// Covers two things: inserted records come with the values of their default construction, and a
// record's members can be reached and written through a handle to that record.
TEST(ToolAttrArrays, RecordElementsAreDefaultMadeAndReachTheirMembers)
{
	CTestOwner owner;
	owner.m_RecordArray.AddToTail();
	// Marks the record that was there first. Two insertions at index 0 push it to index 2, where
	// the 1 is expected again, while the new records hold 7 and 32.
	owner.m_RecordArray[0].m_Int = 1;
	TestOwnerAttributes_t& a = TestOwnerAttributes();
	ASSERT_NE(a.m_RecordArray.InsertElement(owner.Instance(), 0), nullptr);
	ASSERT_NE(a.m_RecordArray.InsertElement(owner.Instance(), 0), nullptr);
	ASSERT_EQ(owner.m_RecordArray.Count(), 3);
	EXPECT_EQ(owner.m_RecordArray[0].m_Int, 7);
	EXPECT_EQ(owner.m_RecordArray[1].m_Float, 32.0f);
	EXPECT_EQ(owner.m_RecordArray[2].m_Int, 1);

	IBaseToolAttr* last = a.m_RecordArray.GetElementAttribute(owner.Instance(), 2);
	ASSERT_NE(last, nullptr);
	// The sub-handle points at the record inside the array but keeps the owner's notify root, so
	// member edits still reach the owner. It holds a raw address, and growing or shrinking the
	// array may move the records, so take a new handle after such a change.
	const HToolAttrTableInstance sub = last->GetSubTableInstance(owner.Instance());
	ASSERT_TRUE(sub.IsValid());
	EXPECT_EQ(sub.m_pObject, &owner.m_RecordArray[2]);
	EXPECT_EQ(sub.m_pNotifyRoot, &owner.m_Root);
	IBaseToolAttr* member = sub.m_pTable->FindAttribute(sub, "Int");
	ASSERT_NE(member, nullptr);
	g_TestEvents.clear();
	// The member is written with the record's handle and not the owner's, because its accessors
	// expect the record. The events name the member.
	EXPECT_TRUE(member->AsValue()->SetValueFromString(sub, "19", 0));
	EXPECT_EQ(owner.m_RecordArray[2].m_Int, 19);
	EXPECT_EQ(TakeEvents(), "changing:Int changed:Int");
}

// Element attributes serve every owner's array. A record element asked of an owner whose array has no element at its
// index hands out no record: writes through such a handle would land in the zero record that stands in for absent
// values, and every later read of an absent record would see them.
TEST(ToolAttrArrays, RecordElementPastTheEndOfAnotherOwnersArrayHasNoRecord)
{
	CTestOwner full;
	full.m_RecordArray.SetCount(2);
	CTestOwner empty;
	TestOwnerAttributes_t& a = TestOwnerAttributes();
	// The attribute is obtained from the owner that has two records and then used on the one that
	// has none.
	IBaseToolAttr* second = a.m_RecordArray.GetElementAttribute(full.Instance(), 1);
	ASSERT_NE(second, nullptr);
	ASSERT_TRUE(second->GetSubTableInstance(full.Instance()).IsValid());

	const HToolAttrTableInstance none = second->GetSubTableInstance(empty.Instance());
	EXPECT_FALSE(none.IsValid());
	EXPECT_EQ(none.m_pObject, nullptr);
	EXPECT_EQ(none.m_pTable, nullptr);
	// Without a record there is nothing to reset, and the call says so instead of reporting
	// success.
	EXPECT_FALSE(second->ResetToDefaultValue(empty.Instance()));

	// Shrinking the owner's own array leaves the element attribute without a record there too.
	full.m_RecordArray.RemoveMultiple(1, 1);
	// One record is left, so index 1 is gone and the attribute obtained earlier must notice it.
	EXPECT_FALSE(second->GetSubTableInstance(full.Instance()).IsValid());
	g_TestEvents.clear();
}

// The length belongs to the type: every call that would change the count is refused, while writing
// and swapping elements still work.
TEST(ToolAttrArrays, FixedArrayHasFourElementsAndNoInsertion)
{
	CTestOwner owner;
	CConcreteToolAttrGetForModify<TestHullEnum_t[4], CTestOwner>& fixed = TestOwnerAttributes().m_FixedEnums;
	EXPECT_EQ(fixed.GetCount(owner.Instance()), 4);
	EXPECT_FALSE(fixed.IsResizable());
	EXPECT_EQ(fixed.InsertElement(owner.Instance(), 0), nullptr);
	KeyValues3 params;
	EXPECT_EQ(fixed.InsertElementFromParams(owner.Instance(), 0, &params), nullptr);
	EXPECT_FALSE(fixed.RemoveElements(owner.Instance(), 0, 1));
	EXPECT_EQ(fixed.GetElementCreationMode(), 0);
	IBaseToolAttr* element = fixed.GetElementAttribute(owner.Instance(), 3);
	ASSERT_NE(element, nullptr);
	// The text is all lower case on purpose: enumeration names are read without regard to case.
	EXPECT_TRUE(element->AsValue()->SetValueFromString(owner.Instance(), "hullperelement", 0));
	EXPECT_EQ(owner.m_FixedEnums[3], TEST_HULL_PER_ELEMENT);
	EXPECT_TRUE(fixed.SwapElements(owner.Instance(), 0, 3));
	EXPECT_EQ(owner.m_FixedEnums[0], TEST_HULL_PER_ELEMENT);
	// Index 0 still held its initial value, and the swap brought that value here.
	EXPECT_EQ(owner.m_FixedEnums[3], TEST_HULL_SINGLE);
	EXPECT_EQ(fixed.GetElementAttribute(owner.Instance(), 4), nullptr);
	g_TestEvents.clear();
}

// The array attribute offers choices for its elements in a general text form, taken from a choice
// hook or, for enumerations, from their rows.
TEST(ToolAttrArrays, ElementChoicesComeFromTheArrayAttribute)
{
	CTestOwner owner;
	CConcreteToolAttrGetForModify<CUtlVector<int32>, CTestOwner> attribute("IntChoiceArray",
		[](CTestOwner* o) -> const CUtlVector<int32>& { return o->m_IntArray; },
		[](CTestOwner* o) -> CUtlVector<int32>& { return o->m_IntArray; });
	CUtlVector<ToolAttrGenericChoice_t> choices;
	// An integer array without a choice hook has nothing to offer and answers false.
	EXPECT_FALSE(attribute.GetElementChoices(owner.Instance(), &choices));
	attribute.m_pfnGetChoices = [](CTestOwner*, CUtlVector<ToolAttrChoice_t<int32>>* out) {
		const char* labels[] = {"Choice A", "Choice B", "Choice C"};
		for (int i = 0; i < 3; ++i)
		{
			ToolAttrChoice_t<int32>& choice = (*out)[out->AddToTail()];
			choice.m_Value = i;
			choice.m_sLabel = labels[i];
			choice.m_sAuxText = "aux";
		}
	};
	ASSERT_TRUE(attribute.GetElementChoices(owner.Instance(), &choices));
	ASSERT_EQ(choices.Count(), 3);
	EXPECT_STREQ(choices[2].m_sValue.Get(), "2");
	EXPECT_STREQ(choices[2].m_sLabel.Get(), "Choice C");
	// The hook gave "aux", yet the general form comes back with an empty auxiliary text: only
	// value and label are carried over.
	EXPECT_STREQ(choices[2].m_sAuxText.Get(), "");

	// Enumeration arrays offer their rows by name.
	ASSERT_TRUE(TestOwnerAttributes().m_EnumArray.GetElementChoices(owner.Instance(), &choices));
	// The list still held three integer choices before the call. Three and not six shows that the
	// call replaces the contents instead of appending.
	ASSERT_EQ(choices.Count(), 3);
	EXPECT_STREQ(choices[1].m_sValue.Get(), "HullPerMesh");
	EXPECT_STREQ(choices[1].m_sLabel.Get(), "Hull Per Mesh");
}
} // namespace
