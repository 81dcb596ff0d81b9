/*
 * Checks how CPulseValueFullType constructs, compares, loads, converts and shares values that
 * callers see only as raw memory. Most tests let CValue build the storage, pass Data() to the
 * type's untyped operations and read the result back through As. An array value is just a pointer
 * to a counted block, so the array tests also look at the pointer, the reference count and the
 * revision. The last test covers opaque handles, whose validity depends on a live Pulse system and
 * its slot table.
 */
#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/bufferstring.h>
#include <plinth0/utlstring.h>
#include <pulse_runtime_lib/pulsearray.h>
#include <pulse_runtime_lib/pulsekv3.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>
#include <pulse_runtime_lib/pulsevariant.h>
#include <pulse_runtime_testing/testpulsesystem.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace
{
// Constructed storage of one value of a type, destroyed at scope end.
class CValue
{
public:
	// The type is stored first because both the constructor body and the destructor body need it
	// to know what the bytes hold.
	explicit CValue(const CPulseValueFullType& type) : m_Type(type) { m_Type.ConstructValue(m_Storage); }
	~CValue() { m_Type.DestroyValue(m_Storage); }
	// A bytewise copy would own the same string or array block twice, and both destructors would
	// release it.
	CValue(const CValue&) = delete;
	void* Data() { return m_Storage; }
	// Nothing checks T against the stored type. The caller has to name what the kind really holds,
	// such as CUtlString for PVAL_STRING or CPulseArrayBlock* for an array.
	template <class T>
	T& As()
	{
		return *reinterpret_cast<T*>(m_Storage);
	}

private:
	CPulseValueFullType m_Type;
	// A type used with CValue has to fit into 256 bytes and need no more than 16-byte alignment.
	alignas(16) unsigned char m_Storage[256];
};

// Takes a bare kind for the element, so a nested array type has to come from ParseTypeName
// instead.
CPulseValueFullType ArrayOf(int32 element)
{
	CPulseValueFullType t(PVAL_ARRAY);
	t.SetElementType(CPulseValueFullType(element));
	return t;
}

// Converts through the type's own text conversion. The result is copied into a std::string before
// the temporary CValue destroys its text. A missing conversion fails the running test but does not
// stop it.
std::string ToText(const CPulseValueFullType& type, void* value)
{
	const CPulseValueFullType text(PVAL_STRING);
	CValue out(text);
	EXPECT_TRUE(type.ConvertValue(value, text, out.Data()));
	return out.As<CUtlString>().Get();
}

// Expects the array type, not the element type. The holder may be null, as in a fresh CValue. It
// is made unique before the writes, so another holder of the same block would not see them. The 4
// is the element size, that of an int32.
void SetInts(CPulseArrayBlock** holder, const CPulseValueFullType& type, std::initializer_list<int32> values)
{
	CPulseArrayBlock::MakeUniqueAndResize(holder, type, int32(values.size()));
	int32 i = 0;
	for (int32 v : values)
		*static_cast<int32*>(CPulseArrayBlock::GetElement(holder, i++, 4)) = v;
}
} // namespace

TEST(PulseValueStorage, FloatTolerance)
{
	const CPulseValueFullType f(PVAL_FLOAT);
	struct Case_t
	{
		float m_A, m_B;
		bool m_bEqual;
	};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// 1000 and 1000.9 differ by 0.9, which is under 0.001 * 1000.9 = 1.0009, while 1001.5 differs
	// by 1.5, over its limit of 1.0015. NaN is not equal even to itself.
	const Case_t cases[] = {
		{1000.0f, 1000.9f, true}, // 0.001 of the larger magnitude
		{1000.0f, 1001.5f, false},
		{0.0f, 0.0011f, false},	 // below 1 the tolerance is 0.001
		{0.0f, 0.0009f, true},
		{nan, nan, false},
		{-5.0f, -5.0f, true},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(f.ValuesEqual(&c.m_A, &c.m_B), c.m_bEqual) << c.m_A << " vs " << c.m_B;

	// Vectors take an absolute 0.001 per component; angles compare exactly.
	const float a[3] = {1.0f, 2.0f, 3.0f}, b[3] = {1.0005f, 2.0f, 3.0f};
	EXPECT_TRUE(CPulseValueFullType(PVAL_VEC3).ValuesEqual(a, b));
	// The first components differ by 0.0005: inside the vector tolerance, but enough to make two
	// angles unequal.
	EXPECT_FALSE(CPulseValueFullType(PVAL_QANGLE).ValuesEqual(a, b));
	EXPECT_TRUE(VectorsEqual(a, b));
}

TEST(PulseValueStorage, ZeroValuesAndEquality)
{
	const CPulseValueFullType ehandle(PVAL_EHANDLE), panel(PVAL_LUMIRA_PANEL_HANDLE), guid(PVAL_SNDEVT_GUID);
	CValue e(ehandle), p(panel), g(guid);
	// The constructed value of these kinds is not all zero bytes. An entity handle has every bit
	// set, a panel handle only its upper 32 bits, and the GUID only the second of its five words.
	EXPECT_EQ(e.As<uint32>(), 0xFFFFFFFFu);
	EXPECT_EQ(p.As<uint64>(), 0xFFFFFFFF00000000ull);
	const uint32 words[5] = {0, 0xFFFFFFFFu, 0, 0, 0};
	EXPECT_EQ(std::memcmp(g.Data(), words, sizeof(words)), 0);

	// Resource names compare by their token and type word, not by their text.
	const CPulseValueFullType resourceName(PVAL_RESOURCE_NAME);
	CValue r1(resourceName), r2(resourceName);
	const CPulseValueFullType text(PVAL_STRING);
	{
		CKV3TransferLoadContext context;
		KeyValues3 a, b;
		a.SetString("models/a.zmdl", KV3_SUBTYPE_RESOURCE_NAME);
		b.SetString("MODELS/A.zmdl", KV3_SUBTYPE_RESOURCE_NAME);
		// The load reads the value pushed last, so each push is popped before the next name is
		// loaded.
		context.PushValue(&a);
		resourceName.LoadValueFromKV3(r1.Data(), &context);
		context.PopValue();
		context.PushValue(&b);
		resourceName.LoadValueFromKV3(r2.Data(), &context);
		context.PopValue();
	}
	CResourceNameTyped lower, upper;
	lower.SetName("models/a.zmdl");
	upper.SetName("MODELS/A.zmdl");
	// The expected answer is computed from the two name hashes, so the check holds whether or not
	// hashing ignores case.
	EXPECT_EQ(resourceName.ValuesEqual(r1.Data(), r2.Data()), lower.GetNameHash() == upper.GetNameHash());

	// Colours compare all four bytes; cursor flow never equals, void always does.
	const uint8 c1[4] = {1, 2, 3, 4}, c2[4] = {1, 2, 3, 5};
	EXPECT_FALSE(CPulseValueFullType(PVAL_COLOR_RGB).ValuesEqual(c1, c2));
	// The same pointer is passed twice, so this also shows that identical storage is no shortcut
	// to equality for cursor flow.
	EXPECT_FALSE(CPulseValueFullType(PVAL_CURSOR_FLOW).ValuesEqual(c1, c1));
	EXPECT_TRUE(CPulseValueFullType(PVAL_VOID).ValuesEqual(c1, c2));
	EXPECT_FALSE(CPulseValueFullType(77).ValuesEqual(c1, c1));
}

TEST(PulseValueStorage, Conversions)
{
	struct Case_t
	{
		int32 m_nFrom;
		const char* m_pszExpected;
	};
	{
		float f = 2.5f;
		EXPECT_EQ(ToText(CPulseValueFullType(PVAL_FLOAT), &f), "2.5");
		int32 i = -7;
		EXPECT_EQ(ToText(CPulseValueFullType(PVAL_INT), &i), "-7");
		bool b = true;
		EXPECT_EQ(ToText(CPulseValueFullType(PVAL_BOOL), &b), "true");
		uint8 color[4] = {10, 20, 30, 40};
		// The fourth byte, 40, does not appear in the text.
		EXPECT_EQ(ToText(CPulseValueFullType(PVAL_COLOR_RGB), color), "10 20 30");
		float v[3] = {1.5f, 0.0f, -2.0f};
		EXPECT_EQ(ToText(CPulseValueFullType(PVAL_VEC3), v), "1.5 0 -2");
		uint32 handle = 17;
		EXPECT_EQ(ToText(CPulseValueFullType(PVAL_TEST_HANDLE), &handle), "17");
		// Enum values are held as int64. With an enum name that cannot be resolved the number
		// itself is printed; with a known one, the enumerator's name.
		int64 unknownEnum = 3;
		EXPECT_EQ(ToText(CPulseValueFullType(PVAL_SCHEMA_ENUM, "NoSuchEnum_t"), &unknownEnum), "3");
		int64 known = 1;
		EXPECT_EQ(ToText(CPulseValueFullType(PVAL_SCHEMA_ENUM, "PulseMethodCallMode_t"), &known), "ASYNC_FIRE_AND_FORGET");
	}
	// Arrays: an empty and a null array both read "[]"; elements are separated by ", ".
	{
		const CPulseValueFullType ints = ArrayOf(PVAL_INT);
		CValue empty(ints);
		EXPECT_EQ(ToText(ints, empty.Data()), "[]");
		// A fresh array value is a null holder. This call gives it a real block with no elements,
		// so the two checks cover both forms of empty.
		CPulseArrayBlock::MakeUnique(&empty.As<CPulseArrayBlock*>(), ints);
		EXPECT_EQ(ToText(ints, empty.Data()), "[]");
		CValue three(ints);
		SetInts(&three.As<CPulseArrayBlock*>(), ints, {1, 2, 3});
		EXPECT_EQ(ToText(ints, three.Data()), "[ 1, 2, 3 ]");
	}
	// Text to numbers with the plain C rules.
	{
		const CPulseValueFullType text(PVAL_STRING), integer(PVAL_INT);
		CValue s(text), out(integer);
		s.As<CUtlString>().Set("abc");
		// The return value says that a conversion exists, not that the text was a number: "abc"
		// still succeeds and gives 0, and "42xyz" stops at the x and gives 42.
		EXPECT_TRUE(text.ConvertValue(s.Data(), integer, out.Data()));
		EXPECT_EQ(out.As<int32>(), 0);
		s.As<CUtlString>().Set("42xyz");
		EXPECT_TRUE(text.ConvertValue(s.Data(), integer, out.Data()));
		EXPECT_EQ(out.As<int32>(), 42);
		const CPulseValueFullType boolean(PVAL_BOOL);
		for (const auto& [word, expected] : {std::pair{"true", true}, std::pair{"1", true}, std::pair{"false", false},
				 std::pair{"0", false}, std::pair{"maybe", false}})
		{
			// Starts as the opposite of the expected result, so a conversion that never wrote its
			// target would be noticed.
			bool b = !expected;
			s.As<CUtlString>().Set(word);
			EXPECT_TRUE(text.ConvertValue(s.Data(), boolean, &b));
			EXPECT_EQ(b, expected) << word;
		}
	}
	// No conversion of a kind to itself (arrays of equal types copy instead), and none between unrelated kinds.
	{
		const CPulseValueFullType ints = ArrayOf(PVAL_INT);
		CValue a(ints), b(ints);
		EXPECT_FALSE(ints.ConvertValue(a.Data(), ints, b.Data()));
		float v[3] = {};
		uint32 target = 5;
		EXPECT_FALSE(CPulseValueFullType(PVAL_VEC3).ConvertValue(v, CPulseValueFullType(PVAL_EHANDLE), &target));
		// A refused conversion leaves the target untouched.
		EXPECT_EQ(target, 5u);
	}
	// Without host hooks an entity handle is never valid, so it converts to false.
	{
		uint32 handle = 1234;
		bool out = true;
		// True means only that the conversion ran; the handle's validity is in the output, which
		// starts as true so that the false must have been written.
		EXPECT_TRUE(CPulseValueFullType(PVAL_EHANDLE).ConvertValue(&handle, CPulseValueFullType(PVAL_BOOL), &out));
		EXPECT_FALSE(out);
	}
	// Arrays convert element by element.
	{
		const CPulseValueFullType ints = ArrayOf(PVAL_INT), floats = ArrayOf(PVAL_FLOAT);
		CValue a(ints), b(floats);
		SetInts(&a.As<CPulseArrayBlock*>(), ints, {4, -2});
		// The target starts as a null holder and gets its block from the conversion. The lines
		// below read that block, hence ASSERT rather than EXPECT.
		ASSERT_TRUE(ints.ConvertValue(a.Data(), floats, b.Data()));
		ASSERT_EQ(CPulseArrayBlock::Count(&b.As<CPulseArrayBlock*>()), 2);
		EXPECT_EQ(*static_cast<float*>(CPulseArrayBlock::GetElement(&b.As<CPulseArrayBlock*>(), 1, 4)), -2.0f);
	}
}

// A plain C++ cast of NaN or of an out-of-range float to an integer is undefined. The conversion
// truncates toward zero, clamps to the integer's limits and turns NaN into 0, so 3.0e9, above
// 2147483647, gives INT32_MAX.
TEST(PulseValueStorage, FloatToIntegerNeverUndefined)
{
	struct Case_t
	{
		float m_Value;
		int32 m_nExpected;
	};
	const Case_t cases[] = {
		{2.9f, 2},
		{-2.9f, -2},
		{std::numeric_limits<float>::quiet_NaN(), 0},
		{3.0e9f, INT32_MAX},
		{-3.0e9f, INT32_MIN},
		{std::numeric_limits<float>::infinity(), INT32_MAX},
		{-std::numeric_limits<float>::infinity(), INT32_MIN},
	};
	for (const Case_t& c : cases)
	{
		int32 out = 12345;
		EXPECT_TRUE(CPulseValueFullType(PVAL_FLOAT).ConvertValue(&c.m_Value, CPulseValueFullType(PVAL_INT), &out));
		EXPECT_EQ(out, c.m_nExpected) << c.m_Value;
	}
	EXPECT_EQ(PulseFloatToInt64(1e30), INT64_MAX);
	EXPECT_EQ(PulseFloatToInt64(-1e30), INT64_MIN);
	EXPECT_EQ(PulseFloatToInt64(std::nan("")), 0);
}

TEST(PulseArrayBlock, GrowthAndCopyOnWrite)
{
	const CPulseValueFullType ints = ArrayOf(PVAL_INT);
	struct Case_t
	{
		int32 m_nStartCount;
		int32 m_nNewCount;
		int32 m_nExpectedCapacity;
	};
	// Going from 4 to 5 elements doubles the capacity to 8. For 20 elements doubling would not be
	// enough, so the capacity becomes exactly 20. A first element gets room for 4, and a fourth
	// still fits into the block made for 3.
	const Case_t cases[] = {{0, 1, 4}, {4, 5, 8}, {4, 20, 20}, {3, 4, 4}};
	for (const Case_t& c : cases)
	{
		CPulseArrayBlock* holder = nullptr;
		CPulseArrayBlock::MakeUniqueAndResize(&holder, ints, c.m_nStartCount);
		if (c.m_nStartCount > 0)
		{
			EXPECT_EQ(holder->m_nCapacity, 4);
		}
		CPulseArrayBlock::Resize(holder, ints, c.m_nNewCount);
		EXPECT_EQ(holder->m_nCapacity, c.m_nExpectedCapacity) << c.m_nStartCount << " -> " << c.m_nNewCount;
		EXPECT_EQ(holder->m_nCount, c.m_nNewCount);
		// This holder is a bare pointer with no CValue around it, so its reference has to be
		// released by hand.
		CPulseArrayBlock::ReleaseHolder(&holder, ints);
	}

	// Sharing, then a change: the other holder keeps its elements, the copy's revision is one more.
	CValue a(ints), b(ints);
	SetInts(&a.As<CPulseArrayBlock*>(), ints, {1, 2});
	ints.CopyValue(a.Data(), b.Data());
	EXPECT_EQ(a.As<CPulseArrayBlock*>(), b.As<CPulseArrayBlock*>());
	EXPECT_EQ(a.As<CPulseArrayBlock*>()->m_nRefCount, 2);
	EXPECT_TRUE(ints.ValuesEqual(a.Data(), b.Data()));
	// Read while both holders still share the block, as the base for the copy's revision.
	const uint16 revision = a.As<CPulseArrayBlock*>()->m_nRevision;
	// Has to come before the write below, which would otherwise change the element that a sees
	// too.
	CPulseArrayBlock::MakeUnique(&b.As<CPulseArrayBlock*>(), ints);
	*static_cast<int32*>(CPulseArrayBlock::GetElement(&b.As<CPulseArrayBlock*>(), 0, 4)) = 9;
	EXPECT_NE(a.As<CPulseArrayBlock*>(), b.As<CPulseArrayBlock*>());
	EXPECT_EQ(*static_cast<int32*>(CPulseArrayBlock::GetElement(&a.As<CPulseArrayBlock*>(), 0, 4)), 1);
	EXPECT_EQ(b.As<CPulseArrayBlock*>()->m_nRevision, revision + 1);
	EXPECT_EQ(a.As<CPulseArrayBlock*>()->m_nRefCount, 1);
	EXPECT_FALSE(ints.ValuesEqual(a.Data(), b.Data()));
	// An unshared block is left as it is.
	CPulseArrayBlock* before = b.As<CPulseArrayBlock*>();
	CPulseArrayBlock::MakeUnique(&b.As<CPulseArrayBlock*>(), ints);
	EXPECT_EQ(b.As<CPulseArrayBlock*>(), before);

	// Two null holders are unequal; a holder equals itself.
	CValue n1(ints), n2(ints);
	EXPECT_FALSE(ints.ValuesEqual(n1.Data(), n2.Data()));
	EXPECT_TRUE(ints.ValuesEqual(a.Data(), a.Data()));
}

TEST(PulseArrayBlock, FullReferenceCountGivesACopy)
{
	const CPulseValueFullType ints = ArrayOf(PVAL_INT);
	CValue source(ints);
	SetInts(&source.As<CPulseArrayBlock*>(), ints, {7});
	CPulseArrayBlock* block = source.As<CPulseArrayBlock*>();
	// Stand in for 65,534 other holders.
	block->m_nRefCount = CPulseArrayBlock::kMaxRefCount;
	CValue next(ints);
	// Adding a reference is impossible at the maximum, so the copy gets a block of its own with a
	// count of 1.
	ints.CopyValue(source.Data(), next.Data());
	EXPECT_NE(next.As<CPulseArrayBlock*>(), block); // its own copy, not a wrapped count
	EXPECT_EQ(block->m_nRefCount, CPulseArrayBlock::kMaxRefCount);
	EXPECT_EQ(next.As<CPulseArrayBlock*>()->m_nRefCount, 1);
	EXPECT_TRUE(ints.ValuesEqual(source.Data(), next.Data()));
	// Put the true count back before scope end. Otherwise the destructor of source would only
	// lower the count and the block would never be freed.
	block->m_nRefCount = 1;
}

TEST(PulseArrayBlock, NestedArraysShareAndFree)
{
	CPulseValueFullType nested;
	ASSERT_TRUE(nested.ParseTypeName("PVAL_ARRAY:PVAL_ARRAY:PVAL_INT"));
	const CPulseValueFullType& inner = *nested.GetElementType();
	CValue outer(nested);
	CPulseArrayBlock::MakeUniqueAndResize(&outer.As<CPulseArrayBlock*>(), nested, 2);
	// The elements of the outer array are themselves holders, 8 bytes each. The pointer leads into
	// the outer block, so it is good only as long as that block is neither resized nor replaced.
	CPulseArrayBlock** first = static_cast<CPulseArrayBlock**>(CPulseArrayBlock::GetElement(&outer.As<CPulseArrayBlock*>(), 0, 8));
	CPulseArrayBlock::MakeUniqueAndResize(first, inner, 1);
	*static_cast<int32*>(CPulseArrayBlock::GetElement(first, 0, 4)) = 5;
	CValue copy(nested);
	nested.CopyValue(outer.Data(), copy.Data());
	// Both holders carry the same outer pointer after the copy. That matters because the second
	// inner array was never created, and two null holders do not count as equal.
	EXPECT_TRUE(nested.ValuesEqual(outer.Data(), copy.Data()));
	EXPECT_EQ(ToText(nested, outer.Data()), "[ [ 5 ], [] ]");
	// Text has no conversion to itself, so arrays of texts have none to text.
	CPulseValueFullType texts;
	ASSERT_TRUE(texts.ParseTypeName("PVAL_ARRAY:PVAL_STRING"));
	EXPECT_EQ(texts.FindConversion(CPulseValueFullType(PVAL_STRING), true, nullptr), nullptr);
}

TEST(PulseValueStorage, OpaqueHandlesResolveThroughThePulseSystem)
{
	const CPulseValueFullType thing(PVAL_OPAQUE_HANDLE, "thing");
	EXPECT_FALSE(IsOpaqueHandleValid(0x401, thing)); // no Pulse system

	// The validity check is given no system, so it finds this one by itself once it exists.
	auto system = std::make_unique<CTestPulseSystem>();
	int object = 0;
	uint32 issued = (1u << 10) | 3u; // serial 1, slot 3
	// The record ties together the object, the place where the object keeps its own handle, and
	// the type. The table only points at these locals, so they have to stay alive during the
	// checks.
	PulseOpaqueHandleRecord_t record{&object, &issued, &thing};
	PulseOpaqueHandleSlot_t slots[16];
	slots[3].m_nSerial = 1;
	slots[3].m_pRecord = &record;
	system->m_OpaqueHandles = {16, slots};

	struct Case_t
	{
		uint32 m_nHandle;
		const char* m_pszType;
		bool m_bValid;
	};
	// The low 10 bits of a handle are the slot and the rest is the serial: issued is 1024 + 3 =
	// 1027. Slot 1023 lies outside the 16 entries, and serial 2 does not match the 1 stored in
	// slot 3.
	const Case_t cases[] = {
		{issued, "thing", true},
		{0xFFFFFFFFu, "thing", false},
		{(1u << 10) | 1023u, "thing", false}, // slot beyond the table
		{(2u << 10) | 3u, "thing", false},	  // the slot was reused
		{issued, "other", false},			  // incompatible type
	};
	for (const Case_t& c : cases)
	{
		const CPulseValueFullType type(PVAL_OPAQUE_HANDLE, c.m_pszType);
		EXPECT_EQ(type.IsValueValid(&c.m_nHandle), c.m_bValid) << std::hex << c.m_nHandle << " " << c.m_pszType;
	}
	// The record pointer stays in place, so the serial alone has to reject the handle.
	slots[3].m_nSerial = 0x80000001u; // freed
	EXPECT_FALSE(thing.IsValueValid(&issued));
	// With the serial valid again, the next check can fail only on the handle kept by the object,
	// 1028 against the 1027 being asked about.
	slots[3].m_nSerial = 1;
	uint32 stale = issued + 1;
	record.m_pIssuedHandle = &stale; // the object records another handle
	EXPECT_FALSE(thing.IsValueValid(&issued));
}
