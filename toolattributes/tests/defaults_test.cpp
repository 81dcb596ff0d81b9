// Default values: the default tests, capture, reset and copying between objects.
#include "testowners.h"

#include <cmath>
#include <gtest/gtest.h>

#include <vector>

namespace
{
// Checks the defaults an attribute has before anything is captured. A color attribute holds two
// separate ones: its default value is opaque black, and its default color is white.
TEST(ToolAttrDefaults, InitialDefaultsByKind)
{
	TestOwnerAttributes_t& a = TestOwnerAttributes();
	EXPECT_EQ(a.m_Int.m_DefaultValue, 0);
	EXPECT_EQ(a.m_Float.m_DefaultValue, 0.0f);
	EXPECT_TRUE(ToolAttrDefaultEqual(a.m_Color.m_DefaultValue, Color(0, 0, 0, 255)));
	EXPECT_TRUE(ToolAttrDefaultEqual(a.m_Color.m_DefaultColor, Color(255, 255, 255, 255)));
	// Minimum and maximum start as the largest and the lowest float, so the initial range is
	// inverted and no ordinary range equals it.
	EXPECT_EQ(a.m_Range.m_DefaultValue.m_flMin, 3.4028235e38f);
	EXPECT_EQ(a.m_Range.m_DefaultValue.m_flMax, -3.4028235e38f);
	EXPECT_TRUE(a.m_Str.m_DefaultValue.IsEmpty());
	EXPECT_EQ(a.m_Curve.m_DefaultValue.m_spline.Count(), 0);
}

// Default tests compare exactly: integers by value, floats without tolerance and texts with case.
TEST(ToolAttrDefaults, ValueAtDefaultComparesExactly)
{
	CTestOwner owner;
	TestOwnerAttributes_t& a = TestOwnerAttributes();
	// Starts false so that the true expected below must have been written by the call.
	bool known = false;
	EXPECT_TRUE(a.m_Int.IsDefaultValue(owner.Instance(), &known));
	EXPECT_TRUE(known);
	owner.m_Int = 3;
	EXPECT_FALSE(a.m_Int.IsDefaultValue(owner.Instance(), &known));

	// NaN is never at its default, not even against a NaN default.
	CConcreteToolAttrGetSet<float32, CTestOwner> nanFloat("NaN", [](CTestOwner* o) { return o->m_Float; },
		[](CTestOwner* o, float32 v) { o->m_Float = v; });
	owner.m_Float = std::nanf("");
	// Capturing a NaN succeeds, but NaN equals nothing, itself included, so the value is still off
	// its default afterwards.
	EXPECT_TRUE(nanFloat.CaptureDefaultValue(owner.Instance()));
	EXPECT_FALSE(nanFloat.IsDefaultValue(owner.Instance(), nullptr));
	// Ignoring the default answers true before any comparison, which is why even the NaN passes
	// now.
	nanFloat.m_bIgnoreDefault = true;
	EXPECT_TRUE(nanFloat.IsDefaultValue(owner.Instance(), nullptr));

	// Texts compare case-sensitively.
	CConcreteToolAttrGetSet<CUtlString, CTestOwner> text("Text", [](CTestOwner* o) { return o->m_Str.Get(); },
		[](CTestOwner* o, const char* v) { o->m_Str = v; });
	text.m_DefaultValue = "Name";
	owner.m_Str = "name";
	EXPECT_FALSE(text.IsDefaultValue(owner.Instance(), nullptr));
	owner.m_Str = "Name";
	EXPECT_TRUE(text.IsDefaultValue(owner.Instance(), nullptr));
}

// Shows the order of decision: a handle of another class is answered first, then the hook that
// judges the value, then the hook that supplies a default, and last the stored default.
TEST(ToolAttrDefaults, HooksDecideBeforeTheStoredDefault)
{
	CTestOwner owner;
	CConcreteToolAttrGetSet<int32, CTestOwner> attribute("Hooked", [](CTestOwner* o) { return o->m_Int; },
		[](CTestOwner* o, int32 v) { o->m_Int = v; });
	// The return value says whether the hook supplies a default. Here a byte of 0 means that it
	// declines, even though it has written its output.
	attribute.m_pfnGetDefaultValue = [](CTestOwner* o, int32* out) {
		*out = o->m_Byte;
		return o->m_Byte != 0;
	};
	owner.m_Int = 4;
	owner.m_Byte = 4;
	EXPECT_TRUE(attribute.IsDefaultValue(owner.Instance(), nullptr));
	owner.m_Byte = 0; // the hook declines: the stored default 0 decides
	EXPECT_FALSE(attribute.IsDefaultValue(owner.Instance(), nullptr));

	// Reset lets the hook refresh the stored default first.
	owner.m_Byte = 9;
	g_TestEvents.clear();
	// The hook supplies 9, which is stored as the attribute's default and then written to the
	// owner. The stored default belongs to the attribute and not to the owner, so this reset also
	// changes what later owners are compared with when the hook declines.
	EXPECT_TRUE(attribute.ResetToDefaultValue(owner.Instance()));
	EXPECT_EQ(owner.m_Int, 9);
	EXPECT_EQ(attribute.m_DefaultValue, 9);
	EXPECT_EQ(TakeEvents(), "changing:Hooked changed:Hooked");

	attribute.m_pfnIsValueDefault = [](CTestOwner*, bool* known) {
		*known = false;
		return false;
	};
	bool known = true;
	// The value 9 equals the stored default 9, yet the answer is false: the judging hook replaces
	// the comparison, and its known flag is passed on.
	EXPECT_FALSE(attribute.IsDefaultValue(owner.Instance(), &known));
	EXPECT_FALSE(known);
	HToolAttrTableInstance other = owner.Instance();
	// Only the type token is changed; the object stays the same.
	other.m_nTypeToken = ToolAttrTypeToken("SomeOtherClass");
	known = true;
	// The hook would have answered false, so the true shows that it was not asked. The flag drops
	// to false because a handle of another class has no value to judge.
	EXPECT_TRUE(attribute.IsDefaultValue(other, &known));
	EXPECT_FALSE(known);
}

// Only a plain value without the owner's default hooks answers from its value alone; then two owners holding equal
// values get the same answer, which is what lets a caller keep one answer for many objects.
TEST(ToolAttrDefaults, AnswerFromTheValueAloneOnlyWithoutHooksOrParts)
{
	TestOwnerAttributes_t& a = TestOwnerAttributes();
	const IBaseToolAttr* const plain[] = {&a.m_Int, &a.m_Float, &a.m_Bool, &a.m_Vec3, &a.m_Angles, &a.m_Color, &a.m_Str};
	for (const IBaseToolAttr* attribute : plain)
		EXPECT_TRUE(attribute->IsDefaultFromValueAlone()) << attribute->GetName();
	// Arrays, fixed arrays and records are made of parts, and their answer comes from other
	// attributes, so it cannot be kept for equal values.
	const IBaseToolAttr* const withParts[] = {&a.m_IntArray, &a.m_StringArray, &a.m_Record, &a.m_RecordArray,
		&a.m_FixedEnums};
	for (const IBaseToolAttr* attribute : withParts)
		EXPECT_FALSE(attribute->IsDefaultFromValueAlone()) << attribute->GetName();

	// The setter is null because the default tests only read.
	CConcreteToolAttrGetSet<int32, CTestOwner> hooked("Hooked", [](CTestOwner* o) { return o->m_Int; }, nullptr);
	hooked.m_pfnGetDefaultValue = [](CTestOwner* o, int32* out) {
		*out = o->m_Byte;
		return true;
	};
	EXPECT_FALSE(hooked.IsDefaultFromValueAlone());
	// The owners hold the same value, yet the hook gives them different defaults.
	CTestOwner first, second;
	second.m_Byte = 5;
	// Both integers are 0. The hook's default is 0 for the first owner and 5 for the second, so
	// only the first is at its default.
	EXPECT_NE(hooked.IsDefaultValue(first.Instance(), nullptr), hooked.IsDefaultValue(second.Instance(), nullptr));

	CConcreteToolAttrGetSet<int32, CTestOwner> asked("Asked", [](CTestOwner* o) { return o->m_Int; }, nullptr);
	asked.m_pfnIsValueDefault = [](CTestOwner* o, bool* known) {
		// The caller may pass null when it does not need the flag, so a hook has to test it before
		// writing.
		if (known)
			*known = true;
		return o->m_Byte == 0;
	};
	EXPECT_FALSE(asked.IsDefaultFromValueAlone());
	// The hook looks at the byte and not at the integer: 0 in the first owner gives true, 5 in the
	// second gives false.
	EXPECT_NE(asked.IsDefaultValue(first.Instance(), nullptr), asked.IsDefaultValue(second.Instance(), nullptr));
	// Ignoring the default answers before any hook: every value is at it.
	asked.m_bIgnoreDefault = true;
	EXPECT_TRUE(asked.IsDefaultFromValueAlone());
	EXPECT_TRUE(asked.IsDefaultValue(second.Instance(), nullptr));
}

// Each value differs from its kind's initial default, so the first check fails, and it passes once
// the value has been captured. Capturing needs a getter only, hence the null setters.
TEST(ToolAttrDefaults, CaptureThenDefaultForEveryScalarKind)
{
	CTestOwner owner;
	owner.m_Int = 11;
	owner.m_Str = "captured";
	owner.m_Range = Range_t{1.0f, 2.0f};
	owner.m_Vec3 = Vec3D<float>{1.0f, 2.0f, 3.0f};
	CConcreteToolAttrGetSet<int32, CTestOwner> i("I", [](CTestOwner* o) { return o->m_Int; }, nullptr);
	CConcreteToolAttrGetSet<CUtlString, CTestOwner> s("S", [](CTestOwner* o) { return o->m_Str.Get(); }, nullptr);
	CConcreteToolAttrGetSet<Range_t, CTestOwner> r("R", [](CTestOwner* o) { return o->m_Range; }, nullptr);
	CConcreteToolAttrGetSet<Vec3D<float>, CTestOwner> v("V", [](CTestOwner* o) { return o->m_Vec3; }, nullptr);
	IBaseToolAttr* all[] = {&i, &s, &r, &v};
	for (IBaseToolAttr* attribute : all)
	{
		EXPECT_FALSE(attribute->IsDefaultValue(owner.Instance(), nullptr)) << attribute->GetName();
		EXPECT_TRUE(attribute->CaptureDefaultValue(owner.Instance())) << attribute->GetName();
		EXPECT_TRUE(attribute->IsDefaultValue(owner.Instance(), nullptr)) << attribute->GetName();
	}
	// Without a getter nothing can be captured.
	CConcreteToolAttrGetSet<int32, CTestOwner> blind("Blind", nullptr, [](CTestOwner* o, int32 v) { o->m_Int = v; });
	// A failed capture must be reported, since the caller would otherwise take the old default for
	// the owner's value.
	EXPECT_FALSE(blind.CaptureDefaultValue(owner.Instance()));
}

// An array is off its default when its count differs from the default vector's. With equal counts
// the element attributes decide.
TEST(ToolAttrDefaults, ArraysCompareCountsThenAskTheirElements)
{
	CTestOwner owner;
	CConcreteToolAttrGetForModify<CUtlVector<int32>, CTestOwner> attribute("Numbers",
		[](CTestOwner* o) -> const CUtlVector<int32>& { return o->m_IntArray; },
		[](CTestOwner* o) -> CUtlVector<int32>& { return o->m_IntArray; });
	EXPECT_TRUE(attribute.IsDefaultValue(owner.Instance(), nullptr));
	owner.m_IntArray.AddToTail(0);
	owner.m_IntArray.AddToTail(0);
	// Two elements against an empty default: the counts alone decide, although both elements hold
	// 0.
	EXPECT_FALSE(attribute.IsDefaultValue(owner.Instance(), nullptr));
	attribute.m_DefaultValue.AddToTail(5);
	attribute.m_DefaultValue.AddToTail(6);
	// Same count: the element attributes answer against their own defaults (0), not the default vector's values.
	EXPECT_TRUE(attribute.IsDefaultValue(owner.Instance(), nullptr));
	// The element's own default is 0, so 3 is off it.
	owner.m_IntArray[1] = 3;
	EXPECT_FALSE(attribute.IsDefaultValue(owner.Instance(), nullptr));
	// Being empty depends on the count alone and has nothing to do with the default.
	EXPECT_FALSE(attribute.IsValueEmpty(owner.Instance()));
	owner.m_IntArray.RemoveAll();
	EXPECT_TRUE(attribute.IsValueEmpty(owner.Instance()));
}

// A record holds no comparison of its own: it is at default when its members are, and resetting it
// resets them.
TEST(ToolAttrDefaults, RecordsAskTheirMembers)
{
	CTestOwner owner;
	TestOwnerAttributes_t& a = TestOwnerAttributes();
	// The record's table captured the defaults of a default-made record.
	EXPECT_TRUE(a.m_Record.IsDefaultValue(owner.Instance(), nullptr));
	// The record is made with 7 here, so 8 moves one member off its default and the whole record
	// with it.
	owner.m_Record.m_Int = 8;
	EXPECT_FALSE(a.m_Record.IsDefaultValue(owner.Instance(), nullptr));
	g_TestEvents.clear();
	EXPECT_TRUE(a.m_Record.ResetToDefaultValue(owner.Instance()));
	EXPECT_EQ(owner.m_Record.m_Int, 7);
	EXPECT_TRUE(a.m_Record.IsDefaultValue(owner.Instance(), nullptr));
	// The record's change encloses its members' changes.
	const std::string events = TakeEvents();
	// A reverse search limited to position 0 finds the text only at the very start, so the
	// record's change must open before any member's.
	EXPECT_EQ(events.rfind("changing:Record", 0), 0u) << events;
	EXPECT_NE(events.find("changing:Int changed:Int"), std::string::npos) << events;

	CConcreteToolAttrGetForModify<CTestRecord, CTestOwner> hooked("Hooked",
		[](CTestOwner* o) -> const CTestRecord& { return o->m_Record; },
		[](CTestOwner* o) -> CTestRecord& { return o->m_Record; });
	// The hook reports a default without writing one, and the record counts as at default although
	// its integer is 99.
	hooked.m_pfnGetDefaultValue = [](CTestOwner*, CTestRecord*) { return true; };
	owner.m_Record.m_Int = 99;
	EXPECT_TRUE(hooked.IsDefaultValue(owner.Instance(), nullptr));
}

// A copy goes through the target's change protocol and takes what a record owns, its text and its
// array included. Attributes marked against copying and attributes without a setter are the two
// exceptions.
TEST(ToolAttrDefaults, CopyValueWritesTheTargetAndNotifiesIt)
{
	CTestOwner from;
	CTestOwner to;
	from.m_Vec3 = Vec3D<float>{1.0f, 2.0f, 3.0f};
	from.m_Record.m_Str = "record text";
	from.m_Record.m_IntArray.AddToTail(4);
	TestOwnerAttributes_t& a = TestOwnerAttributes();
	g_TestEvents.clear();
	EXPECT_TRUE(a.m_Vec3.CopyValue(from.Instance(), to.Instance()));
	EXPECT_EQ(to.m_Vec3, from.m_Vec3);
	EXPECT_EQ(TakeEvents(), "changing:Vec3 changed:Vec3");
	EXPECT_TRUE(a.m_Record.CopyValue(from.Instance(), to.Instance()));
	EXPECT_STREQ(to.m_Record.m_Str.Get(), "record text");
	ASSERT_EQ(to.m_Record.m_IntArray.Count(), 1);

	CConcreteToolAttrGetSet<int32, CTestOwner> excluded("Excluded", [](CTestOwner* o) { return o->m_Int; },
		[](CTestOwner* o, int32 v) { o->m_Int = v; });
	excluded.m_nAttributeFlags = TOOLATTR_FLAG_NO_COPY;
	from.m_Int = 5;
	g_TestEvents.clear();
	// The flag makes the copy succeed without doing anything: the target stays at 0 and hears no
	// change. A true result therefore does not prove that a value was written.
	EXPECT_TRUE(excluded.CopyValue(from.Instance(), to.Instance()));
	EXPECT_EQ(to.m_Int, 0);
	EXPECT_EQ(TakeEvents(), "");
	CConcreteToolAttrGetSet<int32, CTestOwner> readOnly("ReadOnly", [](CTestOwner* o) { return o->m_Int; }, nullptr);
	// A missing setter is a failure, unlike the flag above, because the caller asked for a write
	// that cannot be done.
	EXPECT_FALSE(readOnly.CopyValue(from.Instance(), to.Instance()));
	EXPECT_FALSE(readOnly.SetValue(to.Instance(), 1, 0));
	EXPECT_FALSE(readOnly.IsWritable(to.Instance()));
}

// A source that is no object of the attribute's class has no value to give: the copy is refused and the target keeps
// its value, unnotified, instead of taking the zero that absent values read as.
TEST(ToolAttrDefaults, CopyValueFromAHandleWithoutAnOwnerIsRefused)
{
	CTestOwner to;
	to.m_Int = 12;
	to.m_Str = "kept";
	to.m_IntArray.AddToTail(3);
	to.m_Record.m_Int = 41;
	// A valid object of the wrong class, so the refusal has to come from the type and not from a
	// null pointer.
	CTestRecord foreign;
	HToolAttrTableInstance other;
	other.m_nTypeToken = ToolAttrTypeToken(CTestRecord::ToolAttrTypeName());
	other.m_pObject = &foreign;
	other.m_pTable = CDefaultToolAttrTableForStruct<CTestRecord>::Get();
	HToolAttrTableInstance noObject = to.Instance();
	noObject.m_pObject = nullptr;
	TestOwnerAttributes_t& a = TestOwnerAttributes();
	// Three ways to lack an owner: another class, the right class without an object, and a
	// default-made handle with neither.
	for (const HToolAttrTableInstance& from : {other, noObject, HToolAttrTableInstance{}})
	{
		g_TestEvents.clear();
		EXPECT_FALSE(a.m_Int.CopyValue(from, to.Instance()));
		EXPECT_FALSE(a.m_Str.CopyValue(from, to.Instance()));
		EXPECT_FALSE(a.m_IntArray.CopyValue(from, to.Instance()));
		EXPECT_FALSE(a.m_Record.CopyValue(from, to.Instance()));
		EXPECT_EQ(to.m_Int, 12);
		EXPECT_STREQ(to.m_Str.Get(), "kept");
		EXPECT_EQ(to.m_IntArray.Count(), 1);
		EXPECT_EQ(to.m_Record.m_Int, 41);
		// The source is checked before the target's change opens; otherwise listeners would hear a
		// change that did not happen.
		EXPECT_EQ(TakeEvents(), "");
	}
}

// Capturing from a handle without an owner of the class would make the zero that absent values read as the class
// default of every object; it is refused and the captured default stays.
TEST(ToolAttrDefaults, CaptureFromAHandleWithoutAnOwnerKeepsTheDefault)
{
	// The attributes are made locally, so that capturing does not disturb the defaults in the
	// table shared with the other tests.
	CConcreteToolAttrGetSet<int32, CTestOwner> count("Count", [](CTestOwner* o) { return o->m_Int; },
		[](CTestOwner* o, int32 v) { o->m_Int = v; });
	CConcreteToolAttrGetSet<CUtlString, CTestOwner> label("Label", [](CTestOwner* o) { return o->m_Str.Get(); },
		[](CTestOwner* o, const char* v) { o->m_Str = v; });
	CTestOwner owner;
	owner.m_Int = 5;
	owner.m_Str = "five";
	ASSERT_TRUE(count.CaptureDefaultValue(owner.Instance()));
	ASSERT_TRUE(label.CaptureDefaultValue(owner.Instance()));
	HToolAttrTableInstance noObject = owner.Instance();
	noObject.m_pObject = nullptr;
	// This handle keeps the owner's valid object and changes only the token, so the type check
	// alone must refuse it.
	HToolAttrTableInstance otherClass = owner.Instance();
	otherClass.m_nTypeToken = ToolAttrTypeToken(CTestRecord::ToolAttrTypeName());
	for (const HToolAttrTableInstance& absent : {noObject, otherClass})
	{
		EXPECT_FALSE(count.CaptureDefaultValue(absent));
		EXPECT_FALSE(label.CaptureDefaultValue(absent));
	}
	bool known = false;
	EXPECT_TRUE(count.IsDefaultValue(owner.Instance(), &known));
	EXPECT_TRUE(label.IsDefaultValue(owner.Instance(), &known));
	// The values captured from the real owner survive both refused captures.
	EXPECT_EQ(count.m_DefaultValue, 5);
	EXPECT_STREQ(label.m_DefaultValue.Get(), "five");
}

// A copied array takes the source's count, growing or shrinking the target, and every element with what it owns:
// texts, inner arrays and the members of records. The target hears one change of the array attribute.
TEST(ToolAttrDefaults, CopyValueOfAnArrayTakesTheSourceCountAndEveryElement)
{
	TestOwnerAttributes_t& a = TestOwnerAttributes();
	// Contents of source and target before the copy; afterwards the target must equal the source.
	struct IntCopyCase_t
	{
		std::vector<int32> m_From;
		std::vector<int32> m_To;
	};
	// The target grows from one element to three, shrinks from three to one, is emptied by an
	// empty source, and is filled from empty.
	const IntCopyCase_t intCases[] = {{{1, 2, 3}, {9}}, {{4}, {7, 8, 9}}, {{}, {5, 6}}, {{1, 2}, {}}};
	for (const IntCopyCase_t& c : intCases)
	{
		CTestOwner from;
		CTestOwner to;
		for (int32 v : c.m_From)
			from.m_IntArray.AddToTail(v);
		for (int32 v : c.m_To)
			to.m_IntArray.AddToTail(v);
		g_TestEvents.clear();
		EXPECT_TRUE(a.m_IntArray.CopyValue(from.Instance(), to.Instance()));
		// One pair of events whatever the counts are: the elements do not report separately.
		EXPECT_EQ(TakeEvents(), "changing:IntArray changed:IntArray");
		ASSERT_EQ(to.m_IntArray.Count(), int(c.m_From.size()));
		for (int i = 0; i < to.m_IntArray.Count(); ++i)
			EXPECT_EQ(to.m_IntArray[i], c.m_From[size_t(i)]) << i;
		EXPECT_EQ(from.m_IntArray.Count(), int(c.m_From.size()));
	}

	CTestOwner from;
	CTestOwner to;
	from.m_StringArray.AddToTail(CUtlString("first"));
	from.m_StringArray.AddToTail(CUtlString("second"));
	to.m_StringArray.AddToTail(CUtlString("old"));
	// Only the second inner array is filled, so the copy must also bring over an empty one, which
	// is checked below.
	from.m_StringArrayArray.SetCount(2);
	from.m_StringArrayArray[1].AddToTail(CUtlString("deep"));
	from.m_RecordArray.SetCount(2);
	from.m_RecordArray[1].m_Str = "record";
	from.m_RecordArray[1].m_IntArray.AddToTail(11);
	from.m_RecordArray[1].m_IntArray.AddToTail(12);
	// The target starts with one record more than the source, so this copy has to shrink an array
	// whose elements own memory.
	to.m_RecordArray.SetCount(3);
	EXPECT_TRUE(a.m_StringArray.CopyValue(from.Instance(), to.Instance()));
	EXPECT_TRUE(a.m_StringArrayArray.CopyValue(from.Instance(), to.Instance()));
	EXPECT_TRUE(a.m_RecordArray.CopyValue(from.Instance(), to.Instance()));
	ASSERT_EQ(to.m_StringArray.Count(), 2);
	EXPECT_STREQ(to.m_StringArray[0].Get(), "first");
	EXPECT_STREQ(to.m_StringArray[1].Get(), "second");
	ASSERT_EQ(to.m_StringArrayArray.Count(), 2);
	EXPECT_EQ(to.m_StringArrayArray[0].Count(), 0);
	ASSERT_EQ(to.m_StringArrayArray[1].Count(), 1);
	EXPECT_STREQ(to.m_StringArrayArray[1][0].Get(), "deep");
	ASSERT_EQ(to.m_RecordArray.Count(), 2);
	EXPECT_STREQ(to.m_RecordArray[1].m_Str.Get(), "record");
	ASSERT_EQ(to.m_RecordArray[1].m_IntArray.Count(), 2);
	EXPECT_EQ(to.m_RecordArray[1].m_IntArray[1], 12);
	// The source never changed its first record, so the copy carries the 7 of its default
	// construction.
	EXPECT_EQ(to.m_RecordArray[0].m_Int, 7);
	// The source keeps what it had.
	EXPECT_STREQ(from.m_StringArray[1].Get(), "second");
	EXPECT_EQ(from.m_RecordArray[1].m_IntArray.Count(), 2);

	// A fixed array has no count to take over; its first and last elements stand for the whole
	// range.
	from.m_FixedEnums[0] = TEST_HULL_PER_ELEMENT;
	from.m_FixedEnums[3] = TEST_HULL_PER_MESH;
	EXPECT_TRUE(a.m_FixedEnums.CopyValue(from.Instance(), to.Instance()));
	EXPECT_EQ(to.m_FixedEnums[0], TEST_HULL_PER_ELEMENT);
	EXPECT_EQ(to.m_FixedEnums[3], TEST_HULL_PER_MESH);
	g_TestEvents.clear();
}

// Uses a handle filled in by hand and without a notify root, so the walks have to work on an
// object that nobody listens to.
TEST(ToolAttrDefaults, TableWalksCaptureAndResetEveryAttribute)
{
	CTestRecord record;
	record.m_Int = 1;
	record.m_Float = 2.0f;
	HToolAttrTableInstance instance;
	instance.m_pszTypeName = CTestRecord::ToolAttrTypeName();
	instance.m_nTypeToken = ToolAttrTypeToken(CTestRecord::ToolAttrTypeName());
	instance.m_pObject = &record;
	instance.m_pTable = CDefaultToolAttrTableForStruct<CTestRecord>::Get();
	EXPECT_FALSE(ToolAttrTable_AllAttributesAtDefault(instance));
	// Brings back the 7 and 32 that the record's table holds as defaults, not zeros.
	EXPECT_TRUE(ToolAttrTable_ResetToDefaults(instance));
	EXPECT_EQ(record.m_Int, 7);
	EXPECT_EQ(record.m_Float, 32.0f);
	EXPECT_TRUE(ToolAttrTable_AllAttributesAtDefault(instance));
	// Without a table there is no attribute to object, so both walks answer true.
	HToolAttrTableInstance empty;
	EXPECT_TRUE(ToolAttrTable_AllAttributesAtDefault(empty));
	EXPECT_TRUE(ToolAttrTable_CaptureDefaults(empty));
}
} // namespace

// A text attribute compares the getter's own text with its default: null reads as empty, the whole text counts,
// and a default-value hook still decides over the stored default.
TEST(ToolAttrDefaults, GetterTextComparesWhereItLies)
{
	// One comparison of held text and default. The rows cover null against empty, a default that
	// is only a prefix of the text, the reverse, and a difference in case.
	struct Case_t
	{
		const char* m_pszHeld; // null: the getter answers null
		const char* m_pszDefault;
		bool m_bAtDefault;
	};
	const Case_t cases[] = {
		{nullptr, "", true},
		{"", "", true},
		{nullptr, "x", false},
		{"abc", "abc", true},
		{"abcd", "abc", false},
		{"ab", "abc", false},
		{"ABC", "abc", false},
	};
	// Static because the getter must be a lambda without captures to become a plain function
	// pointer, and such a lambda can still use a static.
	static const char* s_pszHeld = nullptr;
	CConcreteToolAttrGetSet<CUtlString, CTestOwner> text("Text", [](CTestOwner*) { return s_pszHeld; },
		[](CTestOwner*, const char*) {});
	CTestOwner owner;
	for (const Case_t& c : cases)
	{
		s_pszHeld = c.m_pszHeld;
		text.m_DefaultValue = c.m_pszDefault;
		bool known = false;
		// The message replaces a null text with a placeholder, since streaming a null character
		// pointer is undefined.
		EXPECT_EQ(text.IsDefaultValue(owner.Instance(), &known), c.m_bAtDefault)
			<< (c.m_pszHeld ? c.m_pszHeld : "(null)") << " / " << c.m_pszDefault;
		EXPECT_TRUE(known);
	}

	// Without an owner the value reads as empty text.
	text.m_DefaultValue = "";
	// The getter would still return "ABC" from the last row, so being at the empty default shows
	// that it is not called without an owner.
	EXPECT_TRUE(text.IsDefaultValue(HToolAttrTableInstance{}, nullptr));
	text.m_DefaultValue = "x";
	EXPECT_FALSE(text.IsDefaultValue(HToolAttrTableInstance{}, nullptr));

	// A hook's default wins over the stored one; a hook that delivers none leaves the stored one to decide.
	s_pszHeld = "from hook";
	text.m_DefaultValue = "stored";
	static bool s_bHookDelivers = true;
	// Writes its text in both modes and lets only the return value differ, so the test can see
	// whether a declined text is ignored.
	text.m_pfnGetDefaultValue = [](CTestOwner*, CUtlString* out) {
		*out = "from hook";
		return s_bHookDelivers;
	};
	EXPECT_TRUE(text.IsDefaultValue(owner.Instance(), nullptr));
	s_bHookDelivers = false;
	// The held text equals what the hook wrote, but the hook returned false, so its text is
	// dropped and "stored" decides.
	EXPECT_FALSE(text.IsDefaultValue(owner.Instance(), nullptr));
	s_pszHeld = "stored";
	EXPECT_TRUE(text.IsDefaultValue(owner.Instance(), nullptr));
}
