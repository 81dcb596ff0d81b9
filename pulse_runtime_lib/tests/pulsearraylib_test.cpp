// The array library through its invoke functions (shared and moved arrays, warnings, float matching) and the
// test-script library in and out of test mode.
#include <gtest/gtest.h>
#include <logtestsupport/logcapture.h>
#include <plinth0/utlstring.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsearray.h>
#include <pulse_runtime_lib/pulsearraylib.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsevariant.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Takes the element type as a bare number, so the element gets no subtype; handle arrays of a
// named class are built by HandleArrayOf instead.
CPulseValueFullType ArrayOf(int32 element)
{
	CPulseValueFullType type(PVAL_ARRAY);
	type.SetElementType(CPulseValueFullType(element));
	return type;
}

// An array value the test owns.
template <class T>
struct Array_t
{
	// T has to be the C++ type that matches the storage of the element type, since elements are
	// reached through void pointers: int32 for PVAL_INT, uint8 for PVAL_BOOL, uint32 for
	// PVAL_EHANDLE, CUtlString for PVAL_STRING.
	Array_t(int32 element, std::vector<T> values) : m_Type(ArrayOf(element))
	{
		// Resizing from the null holder creates the elements first; the loop then assigns to them,
		// which for CUtlString needs an object that already exists.
		CPulseArrayBlock::MakeUniqueAndResize(&m_pHolder, m_Type, int32(values.size()));
		for (size_t i = 0; i < values.size(); ++i)
			*static_cast<T*>(CPulseArrayBlock::GetElement(&m_pHolder, int32(i), sizeof(T))) = values[i];
	}
	// The release needs the element type as well as the holder. It also runs after a moved call,
	// when the holder is already null.
	~Array_t() { CPulseArrayBlock::ReleaseHolder(&m_pHolder, m_Type); }
	std::vector<T> Values() const { return ValuesOf(&m_pHolder); }
	// Static, so that it reads a result slot as well as the test's own array. The elements are
	// copied out, so the vector stays usable after the block is gone.
	static std::vector<T> ValuesOf(CPulseArrayBlock* const* holder)
	{
		std::vector<T> out;
		for (int32 i = 0; i < CPulseArrayBlock::Count(holder); ++i)
			out.push_back(*static_cast<const T*>(CPulseArrayBlock::GetElement(holder, i, sizeof(T))));
		return out;
	}
	// Calls receive the address of this pointer, not its value, which is how a moving call can set
	// it to null.
	CPulseArrayBlock* m_pHolder = nullptr;
	CPulseValueFullType m_Type;
};

// Looks the function up by its qualified name, so "ArrayCount" is found as
// "CPulseArraylib::ArrayCount". ArrayCall_t uses the result at once, so the name has to be one
// that the binding class lists.
const PulseBindingFunction_t* Find(const char* name)
{
	const PulseBindingClass_t* lib = GetPulseArraylibBindingClass();
	for (int32 i = 0; i < lib->m_nFunctionCount; ++i)
		if (std::string(lib->m_pFunctions[i].m_pszQualifiedName) == std::string("CPulseArraylib::") + name)
			return &lib->m_pFunctions[i];
	return nullptr;
}

// One call: `a` and optionally an int and a variant or a second array, in the function's parameter order.
struct ArrayCall_t
{
	ArrayCall_t(const char* name, CPulseArrayBlock** a, const CPulseValueFullType& type) : m_pFunction(Find(name))
	{
		// Filled in before Init, which is given its address; the descriptors are a member so that
		// they last as long as the argument list.
		m_Descriptors = {m_pFunction->m_nParamCount, m_pFunction->m_pfnGetParams()};
		m_In.Init(&m_Descriptors);
		m_In.SetExternalSlot("a", 0, type, a);
	}
	// Sets an int argument in the given slot. The slot is given the address of m_nInt, so one call
	// object carries one int, and it has to stay alive until Run.
	ArrayCall_t& Int(int32 slot, int32 value)
	{
		m_nInt = value;
		// The parameter name comes from the function's own descriptor, so the same helper serves
		// counts, maximums and indices.
		m_In.SetExternalSlot(m_Descriptors.m_pParams[slot].m_pszName, slot, CPulseValueFullType(PVAL_INT), &m_nInt);
		return *this;
	}
	// Wraps the value in a variant that carries its own type. A test can therefore hand over a
	// float for an int array and see how the function handles the mismatch.
	ArrayCall_t& Element(int32 slot, int32 type, const void* value)
	{
		m_Element.SetValue(CPulseValueFullType(type), value);
		m_In.SetExternalSlot("element", slot, CPulseValueFullType(PVAL_VARIANT), &m_Element);
		return *this;
	}
	// Invokes the function and copies out the array in result slot 0. With movable 0 the caller's
	// array must survive; with 1 the function may take over argument 0. Functions whose result is
	// no array, such as ArrayCount, have to be invoked directly.
	template <class T>
	std::vector<T> Run(uint32 movable = 0)
	{
		m_pFunction->m_pfnInvoke(nullptr, nullptr, nullptr, nullptr, &m_In, movable, &m_Out);
		return Array_t<T>::ValuesOf(static_cast<CPulseArrayBlock**>(m_Out.GetSlotValue(0)));
	}
	const PulseBindingFunction_t* m_pFunction;
	PulseArgumentDescriptors_t m_Descriptors;
	CPulseArgumentList m_In, m_Out;
	int32 m_nInt = 0;
	CPulseVariant m_Element;
};

using Ints = std::vector<int32>;

// A bad argument gives back the array as it was, with one warning. Too large a maximum is no
// error: the first 5 of 3 elements are simply the 3, while -2 is refused. For removal the valid
// indices end at count - 1, so index 2 of two elements is bad.
TEST(PulseArraylib, ResizingAndIndexWarnings)
{
	struct Case_t
	{
		const char* m_pszFunction;
		Ints m_Start;
		int32 m_nArg;
		Ints m_Expected;
		const char* m_pszWarning;
	} cases[] = {
		{"ArraySetCount", {1, 2}, 0, {}, ""},
		{"ArraySetCount", {1, 2}, 4, {1, 2, 0, 0}, ""},
		{"ArraySetCount", {1, 2}, -1, {1, 2}, "Bad count in ArraySetCount (-1)\n"},
		// A count whose storage no graph could use is refused the same way, not allocated.
		{"ArraySetCount", {1, 2}, 2147483647, {1, 2}, "Bad count in ArraySetCount (2147483647)\n"},
		{"ArraySetCount", {1, 2}, 100000000, {1, 2}, "Bad count in ArraySetCount (100000000)\n"},
		{"ArrayFirstNElements", {1, 2, 3}, 5, {1, 2, 3}, ""},
		{"ArrayFirstNElements", {1, 2, 3}, 0, {}, ""},
		{"ArrayFirstNElements", {1, 2, 3}, 2, {1, 2}, ""},
		{"ArrayFirstNElements", {1, 2, 3}, -2, {1, 2, 3}, "Bad max in ArrayFirstNElements (-2)\n"},
		{"ArrayRemoveIndex", {1, 2, 3}, 1, {1, 3}, ""},
		{"ArrayRemoveIndex", {1, 2}, 2, {1, 2}, "Bad array index 2 (array has 2 elements)\n"},
		{"ArrayRemoveIndex", {1, 2}, -1, {1, 2}, "Bad array index -1 (array has 2 elements)\n"},
	};
	for (const Case_t& c : cases)
	{
		Array_t<int32> a(PVAL_INT, c.m_Start);
		// Captures from here until the end of the iteration, so an expected "" proves that the
		// call logged nothing.
		testsupport::CLogCapture log;
		ArrayCall_t call(c.m_pszFunction, &a.m_pHolder, a.m_Type);
		EXPECT_EQ(call.Int(1, c.m_nArg).Run<int32>(), c.m_Expected) << c.m_pszFunction << " " << c.m_nArg;
		EXPECT_EQ(log.m_Text, c.m_pszWarning) << c.m_pszFunction << " " << c.m_nArg;
		// The call shares the array's block with the test, so a function that wrote without first
		// making its own copy would show up here.
		EXPECT_EQ(a.Values(), c.m_Start) << "the caller's array changed: " << c.m_pszFunction;
	}
}

// A wrong element type does not cancel the operation: the array still grows, but the value is not
// converted. Append leaves the new element at 0. Insert at 1 into {1, 2} shifts the 2 up and
// leaves the old 2 in the gap, giving {1, 2, 2}. A bad index, in contrast, inserts nothing.
TEST(PulseArraylib, InsertAndAppendCheckTheElementType)
{
	struct Case_t
	{
		const char* m_pszFunction;
		int32 m_nIndex;
		int32 m_nElementType;
		Ints m_Expected;
		const char* m_pszWarning;
	} cases[] = {
		{"ArrayAppend", 0, PVAL_INT, {1, 2, 7}, ""},
		{"ArrayAppend", 0, PVAL_FLOAT, {1, 2, 0}, "Bad reinterpret on ArrayAppend\n"},
		{"ArrayInsert", 0, PVAL_INT, {7, 1, 2}, ""},
		{"ArrayInsert", 2, PVAL_INT, {1, 2, 7}, ""}, // at the count: appends
		{"ArrayInsert", 3, PVAL_INT, {1, 2}, "Bad array index 3 (array has 2 elements)\n"},
		{"ArrayInsert", -1, PVAL_INT, {1, 2}, "Bad array index -1 (array has 2 elements)\n"},
		{"ArrayInsert", 1, PVAL_FLOAT, {1, 2, 2}, "Bad reinterpret on ArrayInsert\n"},
	};
	for (const Case_t& c : cases)
	{
		Array_t<int32> a(PVAL_INT, {1, 2});
		testsupport::CLogCapture log;
		ArrayCall_t call(c.m_pszFunction, &a.m_pHolder, a.m_Type);
		const int32 seven = 7;
		const float sevenF = 7.0f;
		// The pointer has to agree with the type number given to the variant, because the value is
		// read through a void pointer.
		const void* element = c.m_nElementType == PVAL_INT ? static_cast<const void*>(&seven) : &sevenF;
		// ArrayInsert takes the index in slot 1 and the element in slot 2; ArrayAppend has no
		// index and takes the element in slot 1, so its index column goes unused.
		if (std::string(c.m_pszFunction) == "ArrayInsert")
			call.Int(1, c.m_nIndex).Element(2, c.m_nElementType, element);
		else
			call.Element(1, c.m_nElementType, element);
		EXPECT_EQ(call.Run<int32>(), c.m_Expected) << c.m_pszFunction << " " << c.m_nIndex;
		EXPECT_EQ(log.m_Text, c.m_pszWarning) << c.m_pszFunction << " " << c.m_nIndex;
		EXPECT_EQ(a.Values(), Ints({1, 2}));
	}
}

TEST(PulseArraylib, RemovingMatchingFloatsKeepsTheOrder)
{
	// 1.0005 goes together with both 1.0 values, so floats are matched with a tolerance that
	// covers a difference of 0.0005.
	Array_t<float> a(PVAL_FLOAT, {1.0f, 2.0f, 1.0005f, 3.0f, 1.0f});
	ArrayCall_t call("ArrayRemoveElementMatching", &a.m_pHolder, a.m_Type);
	const float one = 1.0f;
	EXPECT_EQ(call.Element(1, PVAL_FLOAT, &one).Run<float>(), std::vector<float>({2.0f, 3.0f}));

	// An int 1 does not match a float 1.0: the types are compared before the values, so nothing is
	// removed and a warning is logged.
	Array_t<float> b(PVAL_FLOAT, {1.0f});
	testsupport::CLogCapture log;
	ArrayCall_t wrong("ArrayRemoveElementMatching", &b.m_pHolder, b.m_Type);
	const int32 oneI = 1;
	EXPECT_EQ(wrong.Element(1, PVAL_INT, &oneI).Run<float>(), std::vector<float>({1.0f}));
	EXPECT_EQ(log.m_Text, "Bad reinterpret on ArrayRemoveElementMatching\n");
}

// Matches in runs, at both ends and between kept elements; texts, so that every kept element is a real copy.
TEST(PulseArraylib, RemovingMatchesAnywhereKeepsTheRestInOrder)
{
	using Texts = std::vector<std::string>;
	// In the first case the matches sit at 0, 1, 3, 6 and 7, so the kept elements 2, 4 and 5 have
	// to close up over gaps of different widths.
	const struct Case_t
	{
		Texts m_Start;
		Texts m_Expected;
	} cases[] = {
		{{"x", "x", "a", "x", "b", "c", "x", "x"}, {"a", "b", "c"}},
		{{"a", "x", "b", "x", "c", "x", "d"}, {"a", "b", "c", "d"}},
		{{"x", "x", "x"}, {}},
		{{"a", "b"}, {"a", "b"}},
		{{}, {}},
	};
	for (const Case_t& c : cases)
	{
		// The array stores CUtlString, so the case texts are converted before they are copied in,
		// and the results are converted back for the comparison.
		std::vector<CUtlString> start;
		for (const std::string& text : c.m_Start)
			start.emplace_back(text.c_str());
		Array_t<CUtlString> a(PVAL_STRING, start);
		ArrayCall_t call("ArrayRemoveElementMatching", &a.m_pHolder, a.m_Type);
		const CUtlString x("x");
		Texts result;
		for (const CUtlString& text : call.Element(1, PVAL_STRING, &x).Run<CUtlString>())
			result.push_back(text.Get());
		EXPECT_EQ(result, c.m_Expected) << c.m_Start.size() << " elements";
		EXPECT_EQ(a.Values().size(), c.m_Start.size()) << "the caller's array changed";
	}
}

// Covers one element type whose validity depends on the value and one where the function must
// leave the array alone.
TEST(PulseArraylib, InvalidElementsGoAndTheRestKeepOrder)
{
	// Entity handles: the invalid handle is removed, and without a Pulse system no handle resolves.
	Array_t<uint32> handles(PVAL_EHANDLE, {0xFFFFFFFFu, 5u});
	ArrayCall_t call("ArrayRemoveInvalidElements", &handles.m_pHolder, handles.m_Type);
	const std::vector<uint32> kept = call.Run<uint32>();
	// The bound accepts an empty result as well as one remaining handle; what must not happen is
	// that both stay.
	EXPECT_LT(kept.size(), 2u);
	// Plain values are always valid.
	Array_t<int32> ints(PVAL_INT, {3, 1, 2});
	// The values are deliberately not in ascending order, so a result that came back sorted would
	// fail.
	ArrayCall_t plain("ArrayRemoveInvalidElements", &ints.m_pHolder, ints.m_Type);
	EXPECT_EQ(plain.Run<int32>(), Ints({3, 1, 2}));
}

// Covers the aliased, mismatched and moved forms of a call, and the count of an empty array.
TEST(PulseArraylib, ConcatenateWithItselfAndMovedArrays)
{
	Array_t<int32> a(PVAL_INT, {1, 2});
	ArrayCall_t call("ArrayConcatenate", &a.m_pHolder, a.m_Type);
	// Both slots point at the same holder, so the function must not lose or change the second
	// operand while it grows the first.
	call.m_In.SetExternalSlot("b", 1, a.m_Type, &a.m_pHolder);
	EXPECT_EQ(call.Run<int32>(), Ints({1, 2, 1, 2}));
	EXPECT_EQ(a.Values(), Ints({1, 2}));

	Array_t<float> f(PVAL_FLOAT, {5.0f});
	// Arrays of different element types are not joined: the first comes back unchanged, and unlike
	// append and insert this gives no warning.
	ArrayCall_t mismatch("ArrayConcatenate", &a.m_pHolder, a.m_Type);
	mismatch.m_In.SetExternalSlot("b", 1, f.m_Type, &f.m_pHolder);
	testsupport::CLogCapture log;
	EXPECT_EQ(mismatch.Run<int32>(), Ints({1, 2}));
	EXPECT_EQ(log.m_Text, ""); // silent

	// Moved: the caller's slot is empty afterwards and the result holds the elements.
	Array_t<int32> moved(PVAL_INT, {4, 5, 6});
	ArrayCall_t take("ArraySetCount", &moved.m_pHolder, moved.m_Type);
	// The 1 marks argument 0 as movable, so the function takes the block itself rather than a copy
	// and shortens it from three elements to two.
	EXPECT_EQ(take.Int(1, 2).Run<int32>(1u), Ints({4, 5}));
	EXPECT_EQ(moved.m_pHolder, nullptr);

	Array_t<int32> empty(PVAL_INT, {});
	ArrayCall_t count("ArrayCount", &empty.m_pHolder, empty.m_Type);
	// Invoked directly because result slot 0 holds an int here; Run would read it as an array
	// holder.
	count.m_pFunction->m_pfnInvoke(nullptr, nullptr, nullptr, nullptr, &count.m_In, 0, &count.m_Out);
	EXPECT_EQ(*static_cast<int32*>(count.m_Out.GetSlotValue(0)), 0);
}

// The limits are on the count and on the storage: an array of large elements reaches the second first.
TEST(PulseArraylib, ArrayLimitsCountElementsAndStorage)
{
	int32 transformSize = 0, alignment = 0;
	CPulseValueFullType(PVAL_TRANSFORM).GetStorageSize(&transformSize, &alignment);
	// The transform cases make sense only for elements big enough to hit the storage limit before
	// the count limit, so the test stops here if they are small.
	ASSERT_GT(transformSize, 16);
	// Rounds down, which makes this the largest count that fits. With a limit of 100 bytes and
	// 32-byte elements it would be 3: 96 bytes fit, and a fourth element would need 128.
	const int64 transforms = CPulseArrayBlock::kMaxStorageBytes / transformSize;
	// Counts are 64-bit, so the values one past a limit are tested as they are and cannot wrap.
	const struct
	{
		int32 m_nElement;
		int64 m_nCount;
		bool m_bFits;
	} cases[] = {
		{PVAL_INT, 0, true},
		{PVAL_INT, -1, false},
		{PVAL_INT, CPulseArrayBlock::kMaxCount, true},
		{PVAL_INT, CPulseArrayBlock::kMaxCount + 1, false},
		{PVAL_TRANSFORM, transforms, true},
		{PVAL_TRANSFORM, transforms + 1, false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(CPulseArrayBlock::CanHoldCount(ArrayOf(c.m_nElement), c.m_nCount), c.m_bFits)
			<< c.m_nElement << " " << c.m_nCount;
}

// Growth past the element limit is refused, the array unchanged: joining an array to itself doubles it each time.
TEST(PulseArraylib, GrowingPastTheElementLimitIsRefused)
{
	// The expected warnings put the limit at 16777216, so half is 8388608. Joining half to itself
	// lands exactly on the limit and is allowed; half + 1 would give 16777218, and one append to a
	// full array 16777217.
	const int32 half = int32(CPulseArrayBlock::kMaxCount / 2);
	struct Case_t
	{
		const char* m_pszFunction;
		int32 m_nStart;
		int32 m_nExpected;
		const char* m_pszWarning;
	} cases[] = {
		{"ArrayConcatenate", half, 2 * half, ""},
		{"ArrayConcatenate", half + 1, half + 1, "Array too large in ArrayConcatenate (16777218 elements)\n"},
		{"ArrayAppend", 2 * half, 2 * half, "Array too large in ArrayAppend (16777217 elements)\n"},
	};
	for (const Case_t& c : cases)
	{
		// Bools take one byte each, which keeps arrays of this length affordable.
		Array_t<uint8> a(PVAL_BOOL, std::vector<uint8>(size_t(c.m_nStart), 1));
		ArrayCall_t call(c.m_pszFunction, &a.m_pHolder, a.m_Type);
		const uint8 yes = 1;
		if (std::string(c.m_pszFunction) == "ArrayConcatenate")
			call.m_In.SetExternalSlot("b", 1, a.m_Type, &a.m_pHolder);
		else
			call.Element(1, PVAL_BOOL, &yes);
		testsupport::CLogCapture log;
		// Called directly, not through Run, so that millions of elements are not copied into a
		// vector just to be counted.
		call.m_pFunction->m_pfnInvoke(nullptr, nullptr, nullptr, nullptr, &call.m_In, 0u, &call.m_Out);
		EXPECT_EQ(CPulseArrayBlock::Count(static_cast<CPulseArrayBlock**>(call.m_Out.GetSlotValue(0))), c.m_nExpected)
			<< c.m_pszFunction << " " << c.m_nStart;
		EXPECT_EQ(log.m_Text, c.m_pszWarning) << c.m_pszFunction << " " << c.m_nStart;
		EXPECT_EQ(CPulseArrayBlock::Count(&a.m_pHolder), c.m_nStart);
	}
}

// Sorting the result and comparing it with the already sorted start shows that no element was
// lost, doubled or changed. The order that the shuffle produced is not checked.
TEST(PulseArraylib, ShuffleGivesAPermutation)
{
	for (const Ints& start : {Ints{}, Ints{9}, Ints{1, 2, 3, 4, 5, 6, 7, 8}})
	{
		Array_t<int32> a(PVAL_INT, start);
		ArrayCall_t call("ArrayShuffle", &a.m_pHolder, a.m_Type);
		Ints got = call.Run<int32>();
		EXPECT_EQ(a.Values(), start);
		std::sort(got.begin(), got.end());
		EXPECT_EQ(got, start);
	}
}

struct RecordingTestScriptMgr_t final : ITestScriptMgr
{
	// Keeps a copy of the name. A std::string cannot be made from a null pointer, so this relies
	// on the library passing "" for a null name.
	void RegisterCheckpoint(const char* name) override { m_Names.push_back(name); }
	std::vector<std::string> m_Names;
};

// AssertTrue reports a false value in either mode, while TestModeAssertTrue stays silent outside
// test mode. A true value logs nothing in the steps tried here.
TEST(PulseTestScriptLib, FailuresInAndOutOfTestMode)
{
	// Clears a value inherited from the environment that started the tests.
	unsetenv("PLINTH0_TEST_MODE");
	struct Step_t
	{
		bool m_bTestMode;
		void (*m_pfn)(bool, const char*);
		bool m_bValue;
		const char* m_pszExpected;
	} steps[] = {
		{false, &CPulseTestScriptLib::AssertTrue, false, "*** Test failure: \"\"\n"},
		{true, &CPulseTestScriptLib::AssertTrue, false, "*** Test failure: \"\"\n"},
		{false, &CPulseTestScriptLib::AssertTrue, true, ""},
		{false, &CPulseTestScriptLib::TestModeAssertTrue, false, ""},
		{true, &CPulseTestScriptLib::TestModeAssertTrue, false, "*** Test failure: \"\"\n"},
		{true, &CPulseTestScriptLib::TestModeAssertTrue, true, ""},
	};
	for (const Step_t& s : steps)
	{
		// The mode changes between steps within one process, so the library has to follow the
		// variable and must not keep its first answer.
		if (s.m_bTestMode)
			setenv("PLINTH0_TEST_MODE", "1", 1);
		else
			unsetenv("PLINTH0_TEST_MODE");
		EXPECT_EQ(CPulseTestScriptLib::IsInTestMode(), s.m_bTestMode);
		testsupport::CLogCapture log;
		s.m_pfn(s.m_bValue, "");
		EXPECT_EQ(log.m_Text, s.m_pszExpected) << s.m_bTestMode << " " << s.m_bValue;
	}
	unsetenv("PLINTH0_TEST_MODE");
	testsupport::CLogCapture log;
	// Test mode is off at this point, so a failure indicated directly is reported regardless of
	// the mode.
	CPulseTestScriptLib::IndicateTestFailure("broke");
	EXPECT_EQ(log.m_Text, "*** Test failure: \"broke\"\n");
}

TEST(PulseTestScriptLib, CheckpointsReachTheManagerWhenConnected)
{
	{
		testsupport::CLogCapture log;
		CPulseTestScriptLib::RegisterTestCheckpoint("first");
		EXPECT_EQ(log.m_Text, "TestCheckpoint: first\n");
		// The single line of text arrives as two log entries, the first a plain message and the
		// second a warning.
		ASSERT_EQ(log.m_Lines.size(), 2u);
		EXPECT_EQ(log.m_Lines[0].m_Severity, LS_MESSAGE);
		EXPECT_EQ(log.m_Lines[1].m_Severity, LS_WARNING);
	}
	RecordingTestScriptMgr_t manager;
	// The global points at a local object, so it is reset before that object goes out of scope.
	g_pTestScriptMgr = &manager;
	CPulseTestScriptLib::RegisterTestCheckpoint("second");
	// A null name still counts as a checkpoint and reaches the manager as an empty string.
	CPulseTestScriptLib::RegisterTestCheckpoint(nullptr);
	g_pTestScriptMgr = nullptr;
	EXPECT_EQ(manager.m_Names, std::vector<std::string>({"second", ""}));

	const PulseBindingClass_t* lib = GetPulseTestScriptLibBindingClass();
	// Asserted, not just expected, because the checks below index into the function table.
	ASSERT_EQ(lib->m_nFunctionCount, 5);
	EXPECT_EQ(lib->m_pFunctions[3].m_nParamCount, 0);
	// A function without parameters has no descriptor getter at all, so a caller has to look at
	// the count before calling it.
	EXPECT_EQ(lib->m_pFunctions[3].m_pfnGetParams, nullptr);
	EXPECT_EQ(lib->m_pFunctions[3].m_bFlowFunction, 0);
	EXPECT_EQ(lib->m_pFunctions[0].m_nResultCount, 0);
}
} // namespace

namespace
{
// A host that knows one class of entity handle derives from another: a handle typed as the derived class fits where
// the base class is wanted (and an array of them where an array of the base is wanted), and no other pair.
class CArraylibHandleHooks final : public IPulseTypeHooks
{
public:
	// Installs itself for its lifetime and remembers the hooks it replaced; the destructor puts
	// them back, so nested instances must end in reverse order.
	CArraylibHandleHooks() : m_pPrevious(g_pPulseTypeHooks) { g_pPulseTypeHooks = this; }
	~CArraylibHandleHooks() { g_pPulseTypeHooks = m_pPrevious; }
	// The answer depends on direction: a is the type offered and b the type wanted, so derived to
	// base is accepted and base to derived is not. Two equal handle types also get false, so
	// callers have to settle equality themselves.
	bool AreTypesCompatible(const CPulseValueFullType& a, const CPulseValueFullType& b) override
	{
		// Arrays are judged by their element types, through the same function, so an array of
		// CDerivedThing is accepted for an array of CBaseThing.
		if (a.IsType(PVAL_ARRAY) && b.IsType(PVAL_ARRAY) && a.GetElementType() && b.GetElementType())
			return AreTypesCompatible(*a.GetElementType(), *b.GetElementType());
		return a.IsType(PVAL_EHANDLE) && b.IsType(PVAL_EHANDLE) && std::string(a.GetSubType().Get()) == "CDerivedThing" &&
			   std::string(b.GetSubType().Get()) == "CBaseThing";
	}
	// Refuses every value, so an unrelated class cannot get through on the strength of its value.
	bool DoesValueFitSubType(const CPulseValueFullType&, const void*, const CPulseValueFullType&) override { return false; }
	bool IsHandleValid(const CPulseValueFullType&, const void*) override { return true; }
	// Reports the declared type unchanged, so the class named in the test is the one that gets
	// compared.
	void GetRuntimeType(CPulseValueFullType& out, const CPulseValueFullType& type, const void*) override { out = type; }
	int32 GetModuleScope() override { return 0; }
	const char* MapEntryPointName(const char* name) override { return name; }

private:
	IPulseTypeHooks* m_pPrevious;
};

// Like ArrayOf, but the element type carries a class name, which is what the hooks compare.
CPulseValueFullType HandleArrayOf(const char* subType)
{
	CPulseValueFullType type(PVAL_ARRAY);
	type.SetElementType(CPulseValueFullType(PVAL_EHANDLE, subType));
	return type;
}
} // namespace

// Whether a value fits the array's elements is the host's answer where the types alone do not settle it.
TEST(PulseArraylib, ElementsOfATypeTheHostAcceptsAreTakenAsTheirOwn)
{
	CArraylibHandleHooks hooks;
	using Handles = std::vector<uint32>;
	// A refused class follows the same rules as a wrong plain type: append leaves the default
	// handle 0xFFFFFFFF, insert at 0 leaves the old 1 in the gap, removal keeps the array, and
	// concatenation refuses silently.
	struct Case_t
	{
		const char* m_pszFunction;
		const char* m_pszElementClass;
		Handles m_Expected;
		const char* m_pszWarning;
	} cases[] = {
		{"ArrayAppend", "CDerivedThing", {1u, 2u, 9u}, ""},
		{"ArrayAppend", "COtherThing", {1u, 2u, 0xFFFFFFFFu}, "Bad reinterpret on ArrayAppend\n"},
		{"ArrayInsert", "CDerivedThing", {9u, 1u, 2u}, ""},
		{"ArrayInsert", "COtherThing", {1u, 1u, 2u}, "Bad reinterpret on ArrayInsert\n"},
		{"ArrayRemoveElementMatching", "CDerivedThing", {1u}, ""},
		{"ArrayRemoveElementMatching", "COtherThing", {1u, 2u}, "Bad reinterpret on ArrayRemoveElementMatching\n"},
		{"ArrayConcatenate", "CDerivedThing", {1u, 2u, 9u}, ""},
		{"ArrayConcatenate", "COtherThing", {1u, 2u}, ""},
	};
	for (const Case_t& c : cases)
	{
		Array_t<uint32> a(PVAL_EHANDLE, {1u, 2u});
		// Replaced after construction because the constructor knows only plain handles; the class
		// name changes the type, while the elements remain handles.
		a.m_Type = HandleArrayOf("CBaseThing");
		const std::string function = c.m_pszFunction;
		// Removal needs a value that is in the array, so the accepted class turns {1, 2} into {1}.
		// The other functions use 9, which is easy to tell from the existing elements.
		const uint32 value = function == "ArrayRemoveElementMatching" ? 2u : 9u;
		Array_t<uint32> b(PVAL_EHANDLE, {value});
		b.m_Type = HandleArrayOf(c.m_pszElementClass);
		testsupport::CLogCapture log;
		ArrayCall_t call(c.m_pszFunction, &a.m_pHolder, a.m_Type);
		if (function == "ArrayConcatenate")
			call.m_In.SetExternalSlot("b", 1, b.m_Type, &b.m_pHolder);
		else
		{
			// Set directly because the Element helper builds its type from a number alone and
			// would drop the class name.
			call.m_Element.SetValue(CPulseValueFullType(PVAL_EHANDLE, c.m_pszElementClass), &value);
			if (function == "ArrayInsert")
				call.Int(1, 0);
			const int32 slot = function == "ArrayInsert" ? 2 : 1;
			call.m_In.SetExternalSlot("element", slot, CPulseValueFullType(PVAL_VARIANT), &call.m_Element);
		}
		EXPECT_EQ(call.Run<uint32>(), c.m_Expected) << c.m_pszFunction << " " << c.m_pszElementClass;
		EXPECT_EQ(log.m_Text, c.m_pszWarning) << c.m_pszFunction << " " << c.m_pszElementClass;
		EXPECT_EQ(a.Values(), Handles({1u, 2u}));
	}
}
