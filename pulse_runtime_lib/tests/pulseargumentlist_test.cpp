/*
 * Checks how an argument list creates, types, fills and bounds its slots. The first test declares
 * parameters up front, the others let slots arise from the calls that write them. The last one
 * rewrites a slot with a second type through each pairing of first and second writer, to show that
 * storage follows the type.
 */
#include <gtest/gtest.h>
#include <keyvalues3/kv3types.h>
#include <plinth0/utlstring.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsevariant.h>

namespace
{
PulseBindingParam_t Param(const char* name, int32 type)
{
	PulseBindingParam_t p;
	// The token is derived from the same name that is kept as a pointer, so the text has to
	// outlive the parameter; the tests pass literals.
	p.m_nNameToken = KV3MemberToken(name);
	p.m_pszName = name;
	p.m_Type = CPulseValueFullType(type);
	return p;
}

// A null value would give the type's default, since SetValue constructs before it copies.
CPulseVariant Variant(int32 type, const void* value)
{
	CPulseVariant v;
	v.SetValue(CPulseValueFullType(type), value);
	return v;
}
} // namespace

TEST(PulseArgumentList, DeclaredSlots)
{
	const PulseBindingParam_t params[] = {Param("nMin", PVAL_INT), Param("flScale", PVAL_FLOAT),
		Param("pMessage", PVAL_STRING)};
	// The count must equal the array's length, as the list has no other way to know where it ends.
	const PulseArgumentDescriptors_t descriptors{3, params};
	CPulseArgumentList list;
	list.Init(&descriptors);
	EXPECT_EQ(list.GetSlotCount(), 3);
	for (int32 i = 0; i < 3; ++i)
	{
		EXPECT_TRUE(list.IsDeclaredSlot(i));
		// A declared slot exists straight after Init but has no storage until something is written
		// to it.
		EXPECT_EQ(list.GetSlotValue(i), nullptr);
	}
	EXPECT_FALSE(list.IsDeclaredSlot(3));
	// Different letter case still finds the slot, here the second one.
	EXPECT_EQ(list.FindSlotByName("FLSCALE"), 1);
	EXPECT_EQ(list.FindSlotByName("missing"), -1);

	// A value that converts is stored converted; one that does not leaves the slot's default and says so.
	const float f = 7.9f;
	EXPECT_TRUE(list.SetSlotFromVariant("nMin", 0, Variant(PVAL_FLOAT, &f)));
	// Conversion to an integer cuts the fraction off: 7.9 gives 7, not 8.
	EXPECT_EQ(*static_cast<int32*>(list.GetSlotValue(0)), 7);
	const float v[3] = {1, 2, 3};
	EXPECT_FALSE(list.SetSlotFromVariant("flScale", 1, Variant(PVAL_VEC3, v)));
	// The failed write still made storage of the declared type, so the slot reads 0.0 instead of
	// null.
	ASSERT_TRUE(list.HasOwnValue(1));
	EXPECT_EQ(*static_cast<float*>(list.GetSlotValue(1)), 0.0f);
	EXPECT_FALSE(list.SetSlotFromVariant("x", 2, CPulseVariant())); // an empty variant changes nothing
	EXPECT_EQ(list.GetSlotValue(2), nullptr);

	// An outside value receives the copy in place.
	CUtlString outside("before");
	// The slot now points at the test's own string and owns nothing, which is why the next write
	// shows up in that string.
	ASSERT_TRUE(list.SetExternalSlot("pMessage", 2, CPulseValueFullType(PVAL_STRING), &outside));
	CUtlString text("after");
	EXPECT_TRUE(list.SetSlotFromVariant("pMessage", 2, Variant(PVAL_STRING, &text)));
	EXPECT_STREQ(outside.Get(), "after");
	EXPECT_FALSE(list.HasOwnValue(2));
	list.Release();
	EXPECT_EQ(list.GetSlotCount(), 0);
}

TEST(PulseArgumentList, NamedSlotsWithoutDescriptors)
{
	CPulseArgumentList list;
	list.Init(nullptr);
	// With no descriptors, asking for a result creates the slot with the given name and type.
	void* result = list.GetResultSlot("retval", 0, CPulseValueFullType(PVAL_INT));
	ASSERT_NE(result, nullptr);
	EXPECT_EQ(list.GetResultSlot("retval", 0, CPulseValueFullType(PVAL_INT)), result); // the same place again
	*static_cast<int32*>(result) = 41;
	EXPECT_EQ(list.FindSlotByName("RETVAL"), 0);
	CPulseValueFullType type;
	list.GetSlotType(0, type);
	EXPECT_EQ(type, CPulseValueFullType(PVAL_INT));
	// The variable still holds the integer type from the call before, so this shows that a missing
	// slot resets it rather than leaving it alone.
	list.GetSlotType(5, type);
	EXPECT_FALSE(type.IsValid());
	CPulseVariant out;
	ASSERT_TRUE(list.CopySlotValue(0, out));
	EXPECT_EQ(out.As<int32>(), 41);

	// Without descriptors the variant's own type becomes the slot's.
	const float f = 2.5f;
	EXPECT_TRUE(list.SetSlotFromVariant("param", 1, Variant(PVAL_FLOAT, &f)));
	list.GetSlotType(1, type);
	EXPECT_EQ(type, CPulseValueFullType(PVAL_FLOAT));
	EXPECT_EQ(*static_cast<float*>(list.GetSlotValue(1)), 2.5f);
}

TEST(PulseArgumentList, IndexPastTheCapacityMakesNoSlot)
{
	CPulseArgumentList list;
	list.Init(nullptr);
	const int32 one = 1;
	int32 outside = 0;
	// Index 15 is the last one accepted, and ensuring it brings in the slots below it too, hence a
	// count of 16.
	EXPECT_TRUE(list.EnsureSlot(15));
	EXPECT_EQ(list.GetSlotCount(), 16);
	struct Case_t
	{
		int32 m_nIndex;
	};
	// 16 is the first index past the end, 1000 lies far beyond it and -1 below the start. Each way
	// of reaching a slot has to refuse them.
	for (const Case_t c : {Case_t{16}, Case_t{17}, Case_t{1000}, Case_t{-1}})
	{
		EXPECT_FALSE(list.EnsureSlot(c.m_nIndex)) << c.m_nIndex;
		EXPECT_EQ(list.GetResultSlot("r", c.m_nIndex, CPulseValueFullType(PVAL_INT)), nullptr) << c.m_nIndex;
		EXPECT_FALSE(list.SetExternalSlot("e", c.m_nIndex, CPulseValueFullType(PVAL_INT), &outside)) << c.m_nIndex;
		EXPECT_FALSE(list.SetSlotFromVariant("v", c.m_nIndex, Variant(PVAL_INT, &one))) << c.m_nIndex;
		EXPECT_FALSE(list.EnsureOwnValue(c.m_nIndex)) << c.m_nIndex;
		EXPECT_EQ(list.GetSlotValue(c.m_nIndex), nullptr) << c.m_nIndex;
	}
	// The refused calls must not have grown the list either.
	EXPECT_EQ(list.GetSlotCount(), 16);
}

// A slot that already holds a value of one type and is then written with another: the value it points at takes
// the new type instead of the new value being written over storage of the old one.
TEST(PulseArgumentList, SlotWrittenWithAnotherTypeHoldsItsNewType)
{
	// How the slot first gets its integer: copied from a variant, written through a result
	// pointer, or bound to a variable outside the list.
	enum class First_t
	{
		OwnFromVariant,
		OwnResult,
		Outside
	};
	// How the string then arrives; a result slot is filled by the caller, so it must already hold
	// a constructed string.
	enum class Second_t
	{
		FromVariant,
		Result
	};
	struct Case_t
	{
		First_t m_First;
		Second_t m_Second;
	};
	const CPulseValueFullType stringType(PVAL_STRING);
	// Three first writers times two second writers give these six cases, each on a fresh list.
	for (const Case_t c : {Case_t{First_t::OwnFromVariant, Second_t::FromVariant},
			 Case_t{First_t::OwnFromVariant, Second_t::Result}, Case_t{First_t::OwnResult, Second_t::FromVariant},
			 Case_t{First_t::OwnResult, Second_t::Result}, Case_t{First_t::Outside, Second_t::FromVariant},
			 Case_t{First_t::Outside, Second_t::Result}})
	{
		// The tens digit is the first writer and the units digit the second, so 21 means an
		// outside value followed by a result slot.
		SCOPED_TRACE(int(c.m_First) * 10 + int(c.m_Second));
		CPulseArgumentList list;
		list.Init(nullptr);
		// A non-zero integer first: read as a text it would be no valid text at all.
		int32 outside = 0x5A5A5A5A;
		const int32 first = 0x5A5A5A5A;
		switch (c.m_First)
		{
		case First_t::OwnFromVariant: ASSERT_TRUE(list.SetSlotFromVariant("value", 0, Variant(PVAL_INT, &first))); break;
		case First_t::OwnResult:
		{
			void* slot = list.GetResultSlot("value", 0, CPulseValueFullType(PVAL_INT));
			ASSERT_NE(slot, nullptr);
			*static_cast<int32*>(slot) = first;
			break;
		}
		case First_t::Outside:
			ASSERT_TRUE(list.SetExternalSlot("value", 0, CPulseValueFullType(PVAL_INT), &outside));
			break;
		}

		// Long text makes the string keep its characters elsewhere, so a string written over
		// integer storage would not read back properly.
		const CUtlString text("a text long enough to be kept outside any inline storage");
		if (c.m_Second == Second_t::FromVariant)
			ASSERT_TRUE(list.SetSlotFromVariant("value", 0, Variant(PVAL_STRING, &text)));
		else
		{
			void* slot = list.GetResultSlot("value", 0, stringType);
			ASSERT_NE(slot, nullptr);
			*static_cast<CUtlString*>(slot) = text;
		}

		CPulseValueFullType type;
		list.GetSlotType(0, type);
		EXPECT_EQ(type, stringType);
		// This holds for the outside case as well: the integer variable cannot take a string, so
		// the slot leaves it and owns a new value.
		EXPECT_TRUE(list.HasOwnValue(0));
		CPulseVariant out;
		// Reading through a copy checks the stored type and the text together.
		ASSERT_TRUE(list.CopySlotValue(0, out));
		ASSERT_EQ(out.GetType(), stringType);
		EXPECT_STREQ(out.As<CUtlString>().Get(), text.Get());
		EXPECT_EQ(outside, 0x5A5A5A5A); // an outside value of the old type is left as it was
		list.Release();
	}
}
