/*
 * Exercises two look-ups, the type services by index and the opaque handles, which are free
 * functions that take no system argument. They answer from the CTestPulseSystem a test has
 * constructed, so the first test makes none and expects an invalid type and a null object. The
 * other tests fill the system's tables by hand and then change one part of the query or the table
 * at a time.
 */
#include <gtest/gtest.h>
#include <pulse_runtime_lib/pulsesystemlookups.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>
#include <pulse_runtime_testing/testpulsesystem.h>

namespace
{
// Derives an array of whatever it is given.
class CArrayOfService final : public IPulseTypeService
{
public:
	void ComputeType(CPulseValueFullType& out, const CPulseValueFullType& type) override
	{
		// The assignment replaces the whole of out, so the element type has to be set after it.
		out = CPulseValueFullType(PVAL_ARRAY);
		out.SetElementType(type);
	}
};
} // namespace

TEST(PulseSystemLookups, WithoutAPulseSystemNothingAnswers)
{
	// Starts as a valid int, so an invalid answer cannot be this value left over.
	CPulseValueFullType out(PVAL_INT);
	EXPECT_FALSE(QueryPulseSystemType(out, CPulseValueFullType(PVAL_INT), 1).IsValid());
	EXPECT_EQ(ResolveOpaqueHandle(0, CPulseValueFullType(PVAL_OPAQUE_HANDLE)), nullptr);
}

TEST(PulseSystemLookups, TypeServicesByIndex)
{
	CTestPulseSystem system;
	CArrayOfService service;
	system.m_TypeServices[3] = &service;
	// The same working service sits at 5, so the refusal there comes from the index and not from
	// an empty entry.
	system.m_TypeServices[5] = &service;
	CPulseValueFullType out;
	QueryPulseSystemType(out, CPulseValueFullType(PVAL_FLOAT), 3);
	ASSERT_EQ(out.GetType(), PVAL_ARRAY);
	EXPECT_EQ(out.GetElementType()->GetType(), PVAL_FLOAT);
	EXPECT_FALSE(QueryPulseSystemType(out, CPulseValueFullType(PVAL_FLOAT), 5).IsValid()); // the unknown scope
	EXPECT_FALSE(QueryPulseSystemType(out, CPulseValueFullType(PVAL_FLOAT), 4).IsValid()); // no service there
	EXPECT_FALSE(QueryPulseSystemType(out, CPulseValueFullType(PVAL_FLOAT), 40).IsValid()); // past the table
}

TEST(PulseSystemLookups, OpaqueHandlesResolveOnlyForTheirSlotSerialAndType)
{
	CTestPulseSystem system;
	const CPulseValueFullType type(PVAL_OPAQUE_HANDLE);
	int object = 0;
	// The low 10 bits hold the slot and the bits above them the serial: 7 * 1024 + 2 = 7170.
	const uint32 issued = (7u << 10) | 2u; // slot 2, serial 7
	PulseOpaqueHandleRecord_t record{&object, &issued, &type};
	PulseOpaqueHandleSlot_t slots[16];
	slots[2].m_nSerial = 7;
	slots[2].m_pRecord = &record;
	system.m_OpaqueHandles.m_nSlotCount = 16;
	system.m_OpaqueHandles.m_pSlots = slots;

	EXPECT_EQ(ResolveOpaqueHandle(issued, type), &object);
	EXPECT_EQ(ResolveOpaqueHandle(0xFFFFFFFFu, type), nullptr);
	EXPECT_EQ(ResolveOpaqueHandle((7u << 10) | 1023u, type), nullptr); // slot 1023 of 16
	EXPECT_EQ(ResolveOpaqueHandle((8u << 10) | 2u, type), nullptr);	   // the slot was reused
	EXPECT_EQ(ResolveOpaqueHandle(issued, CPulseValueFullType(PVAL_INT)), nullptr);
	// The serial becomes 0x80000007. A handle has only 22 bits for its serial, so none can match a
	// slot whose top bit is set.
	slots[2].m_nSerial = 7 | 0x80000000u; // freed
	EXPECT_EQ(ResolveOpaqueHandle(issued, type), nullptr);
	slots[2].m_nSerial = 7;
	// 7171 has the same serial but slot 3. Slot and serial still match for the handle looked up,
	// which leaves the record's own copy of the handle to refuse it.
	const uint32 other = issued + 1;
	record.m_pIssuedHandle = &other; // issued for another value
	EXPECT_EQ(ResolveOpaqueHandle(issued, type), nullptr);
}
