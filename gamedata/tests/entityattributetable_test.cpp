/*
 * Exercises entity attribute tables as they pass between memory and KeyValues3, together with the
 * handle converters and the number reader used on that path. Saving goes through the save
 * operations into an in-memory store, which writes one "Attributes" block, and restoring reads
 * that block back into a new table. Loading is also driven directly from parsed text through
 * LoadTable, so that odd types and out-of-range numbers can be tried. Entity handles are turned
 * into other numbers on the way, by whichever handle interface is in use.
 */
#include "memorysaverestore.h"

#include <gamedata/entityattributetable.h>
#include <gamedata/entityidentity.h>
#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/utlstring.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Shared descriptor for the pointer field. Each save operation below gets it with the address of
// the m_pAttributes pointer, not of the table, which is how MakeEmpty and Restore can change the
// pointer itself.
const DataMapField_t kAttributesField = {SAVEDATA_FIELD_CUSTOM, "m_pAttributes", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 8};

// Sets the type alone; the caller then fills the value member that goes with it.
CEntityAttributeTable::Attribute_t Attribute(int32 type)
{
	CEntityAttributeTable::Attribute_t a;
	a.m_nType = type;
	return a;
}

KeyValues3 Parse(const char* text)
{
	KeyValues3 value;
	CUtlString error;
	// Reported with EXPECT, so a bad literal shows its parse error and the test goes on with
	// whatever value resulted.
	EXPECT_TRUE(LoadKV3Text_NoHeader(&value, &error, text)) << error.Get();
	return value;
}

// Loads a table through a context holding the given handle loader.
void LoadTable(CEntityAttributeTable& table, KeyValues3& value, IKV3TransferInterface_EHandle_Load* loader,
	CUtlString* errors = nullptr)
{
	// The context lives only for this call, so the loader has to be added before Load runs and the
	// error text must be taken out before returning.
	CKV3TransferLoadContext context;
	if (loader)
		context.AddInterface(KV3TI_EHandleLoad, loader);
	context.PushValue(&value);
	table.Load(context);
	context.PopValue();
	if (errors)
		errors->Set(context.GetErrorText().Get());
}
} // namespace

// Keeps two states apart that IsEmpty treats alike. A null pointer saves nothing at all, while an
// existing table with no attributes saves a block with zero members, so the difference can survive
// a save.
TEST(EntityAttributeTable, NoTableWritesNoBlockAndAnEmptyTableAnEmptyOne)
{
	CEntityIdentity identity;
	CMemorySaveRestore store;
	GetAttributeDictSaveDataOps()->Save({&identity.m_pAttributes, &identity, &kAttributesField}, &store);
	EXPECT_TRUE(store.m_BlocksStarted.empty());
	EXPECT_TRUE(GetAttributeDictSaveDataOps()->IsEmpty({&identity.m_pAttributes, &identity, &kAttributesField}));

	identity.m_pAttributes = new CEntityAttributeTable;
	EXPECT_TRUE(GetAttributeDictSaveDataOps()->IsEmpty({&identity.m_pAttributes, &identity, &kAttributesField}));
	GetAttributeDictSaveDataOps()->Save({&identity.m_pAttributes, &identity, &kAttributesField}, &store);
	ASSERT_EQ(store.m_BlocksStarted.size(), 1u);
	EXPECT_EQ(store.m_BlocksStarted[0], "Attributes");
	const KeyValues3* block = store.FindBlock("Attributes");
	ASSERT_NE(block, nullptr);
	EXPECT_TRUE(block->IsTable());
	EXPECT_EQ(block->GetMemberCount(), 0);

	GetAttributeDictSaveDataOps()->MakeEmpty({&identity.m_pAttributes, &identity, &kAttributesField});
	EXPECT_EQ(identity.m_pAttributes, nullptr);
}

TEST(EntityAttributeTable, SaveAndRestoreEveryType)
{
	CEntityIdentity owner, target;
	target.m_EHandle = CEntityHandle(uint32(2u << 15 | 44));
	// The stored serial is 2, so the raw handle is 2 * 32768 + 44 = 65580. With the flag set the
	// current handle has serial 1, which is 32768 + 44 = 32812, and that is the one expected after
	// restoring.
	target.m_flags = EF_IDENTITY_SERIAL_AHEAD; // its current handle is one serial lower
	owner.m_pAttributes = new CEntityAttributeTable;
	CEntityAttributeTable::Attribute_t a = Attribute(ATTRIBUTE_INT);
	a.m_IntValue = -7;
	owner.m_pAttributes->Set("health", a);
	a = Attribute(ATTRIBUTE_FLOAT);
	a.m_flFloatValue = 0.25f;
	owner.m_pAttributes->Set("speed", a);
	a = Attribute(ATTRIBUTE_VECTOR);
	a.m_VecValue[0] = 1.0f, a.m_VecValue[1] = 2.0f, a.m_VecValue[2] = 3.0f;
	owner.m_pAttributes->Set("Offset", a);
	a = Attribute(ATTRIBUTE_EHANDLE);
	// The raw handle goes in, still with serial 2; the change to the current serial shows only
	// after the round trip.
	a.m_HandleValue = target.m_EHandle.ToInt();
	owner.m_pAttributes->Set("friend", a);
	a = Attribute(ATTRIBUTE_EHANDLE);
	a.m_HandleValue = INVALID_EHANDLE_INDEX;
	owner.m_pAttributes->Set("nobody", a);
	a = Attribute(ATTRIBUTE_STRING);
	a.m_strValue = "hello";
	owner.m_pAttributes->Set("greeting", a);
	// Lies outside the enumeration and has no value member set, so only the type number can make
	// the trip.
	a = Attribute(9);
	owner.m_pAttributes->Set("odd", a);

	CMemorySaveRestore store;
	// The target is added before saving so that the store can turn its handle into a number, and
	// that number back into a handle.
	store.AddEntity(&target);
	GetAttributeDictSaveDataOps()->Save({&owner.m_pAttributes, &owner, &kAttributesField}, &store);
	KeyValues3* block = store.FindBlock("Attributes");
	ASSERT_NE(block, nullptr);
	ASSERT_EQ(block->GetMemberCount(), 7);
	KeyValues3* health = block->FindMemberNoHint("health");
	ASSERT_NE(health, nullptr);
	EXPECT_STREQ(health->GetMemberString("m_nType"), "ATTRIBUTE_INT");
	EXPECT_EQ(health->FindMemberNoHint("m_IntValue")->GetSubType(), KV3_SUBTYPE_INT32);
	EXPECT_EQ(block->FindMemberNoHint("speed")->FindMemberNoHint("m_flFloatValue")->GetType(), KV3_TYPE_DOUBLE);
	KeyValues3* offset = block->FindMemberNoHint("Offset")->FindMemberNoHint("m_VecValue");
	EXPECT_TRUE(offset->IsTypedArray());
	EXPECT_EQ(offset->GetArrayElementCount(), 3);
	// Handles are written as the save object's numbers; no entity is null.
	KeyValues3* saved = block->FindMemberNoHint("friend")->FindMemberNoHint("m_HandleValue");
	EXPECT_EQ(saved->GetType(), KV3_TYPE_UINT);
	// The store's own number for the target, not the raw handle 65580, so a reader needs the same
	// store to make sense of it.
	EXPECT_EQ(saved->GetUInt64(), 1044u);
	EXPECT_EQ(block->FindMemberNoHint("nobody")->FindMemberNoHint("m_HandleValue")->GetSubType(), KV3_SUBTYPE_NULL);
	// A number outside the enumeration is written as a number.
	EXPECT_EQ(block->FindMemberNoHint("odd")->FindMemberNoHint("m_nType")->GetInt(), 9);

	CEntityIdentity restored;
	GetAttributeDictSaveDataOps()->Restore({&restored.m_pAttributes, &restored, &kAttributesField}, &store);
	ASSERT_NE(restored.m_pAttributes, nullptr);
	EXPECT_EQ(restored.m_pAttributes->Count(), 7);
	// Lookup ignores case: "HEALTH" finds "health" here, and "offset" finds "Offset" below. The
	// saved block still has the spelling given to Set.
	EXPECT_EQ(restored.m_pAttributes->Find("HEALTH")->m_IntValue, -7);
	EXPECT_EQ(restored.m_pAttributes->Find("speed")->m_flFloatValue, 0.25f);
	EXPECT_EQ(restored.m_pAttributes->Find("offset")->m_VecValue[2], 3.0f);
	EXPECT_EQ(restored.m_pAttributes->Find("friend")->m_HandleValue, uint32(1u << 15 | 44));
	EXPECT_EQ(restored.m_pAttributes->Find("nobody")->m_HandleValue, INVALID_EHANDLE_INDEX);
	EXPECT_STREQ(restored.m_pAttributes->Find("greeting")->m_strValue.Get(), "hello");
	EXPECT_EQ(restored.m_pAttributes->Find("odd")->m_nType, 9);
	// The test frees both tables, the one it created and the one Restore allocated.
	delete restored.m_pAttributes;
	delete owner.m_pAttributes;
}

TEST(EntityAttributeTable, LoadsTypesByNameNumberAndCase)
{
	// Row d reads true as 1, which is ATTRIBUTE_INT, so its m_IntValue is loaded. Row f gives two
	// of three vector components, and the third ends up 0. Row a shows that type names are matched
	// without regard to case.
	KeyValues3 value = Parse(
		"{ a = { m_nType = \"attribute_float\" m_flFloatValue = 1.5 }"
		"  b = { m_nType = 1 m_IntValue = 4 }"
		"  c = { m_nType = \"ATTRIBUTE_NONE\" m_IntValue = 4 }"
		"  d = { m_nType = true m_IntValue = 6 }"
		"  e = { m_nType = \"ATTRIBUTE_EHANDLE\" }"
		"  f = { m_nType = 3 m_VecValue = [ 1, 2 ] } }");
	// Row e is a handle attribute and is converted through this interface, which maps the null
	// value to no entity.
	CKV3TransferInterface_EHandle_Load_NoOp noop;
	CEntityAttributeTable table;
	LoadTable(table, value, &noop);
	EXPECT_EQ(table.Find("a")->m_nType, ATTRIBUTE_FLOAT);
	EXPECT_EQ(table.Find("a")->m_flFloatValue, 1.5f);
	EXPECT_EQ(table.Find("b")->m_IntValue, 4);
	EXPECT_EQ(table.Find("c")->m_nType, ATTRIBUTE_EMPTY);
	EXPECT_EQ(table.Find("d")->m_nType, ATTRIBUTE_INT);
	EXPECT_EQ(table.Find("d")->m_IntValue, 6);
	// A missing handle member reads the null value: no entity.
	EXPECT_EQ(table.Find("e")->m_HandleValue, INVALID_EHANDLE_INDEX);
	EXPECT_EQ(table.Find("f")->m_VecValue[1], 2.0f);
	EXPECT_EQ(table.Find("f")->m_VecValue[2], 0.0f);
}

// Only floating-point numbers are clamped: 1e20 becomes the largest int32. An integer keeps its
// low 32 bits instead, so 4294967297, which is 2^32 + 1, becomes 1. Both are reported, as is a
// dropped fraction, while 2.0 converts exactly and gives no report.
TEST(EntityAttributeTable, TypeNumbersOutOfRangeAreReportedAndClamped)
{
	struct Case_t
	{
		const char* m_pszText;
		int32 m_nType;
		const char* m_pszError; // part of the report, or null for none
	};
	const Case_t cases[] = {
		{"{ x = { m_nType = 2.0 } }", 2, nullptr},
		{"{ x = { m_nType = 2.5 } }", 2, "Cast of 2.5 loses value information (returning 2)"},
		{"{ x = { m_nType = 1e20 } }", 2147483647, "loses value information (returning 2147483647)"},
		{"{ x = { m_nType = -1e20 } }", std::numeric_limits<int32>::min(), "loses value information"},
		{"{ x = { m_nType = 4294967297 } }", 1, "Cast of 4294967297 loses value information (returning 1)"},
		{"{ x = { m_nType = [ 1 ] } }", 0, "Unsupported KV3 basic type"},
		{"{ x = 5 }", 0, "Class data is a 'int', not a table"},
	};
	for (const Case_t& c : cases)
	{
		KeyValues3 value = Parse(c.m_pszText);
		CEntityAttributeTable table;
		CUtlString errors;
		LoadTable(table, value, nullptr, &errors);
		// The key gets an entry even when its data is unusable: "x = 5" is not a table, yet x is
		// present with type 0.
		ASSERT_NE(table.Find("x"), nullptr) << c.m_pszText;
		EXPECT_EQ(table.Find("x")->m_nType, c.m_nType) << c.m_pszText;
		if (c.m_pszError)
			EXPECT_NE(std::string(errors.Get()).find(c.m_pszError), std::string::npos) << errors.Get();
		else
			EXPECT_STREQ(errors.Get(), "") << c.m_pszText;
	}
}

TEST(EntityHandleTransfer, NoOpAndSaveObjectInterfaces)
{
	KeyValues3 value;
	CKV3TransferInterface_EHandle_Save_NoOp saveNoOp;
	// The top bit of the handle is set on purpose. Sign extension would store 0xFFFFFFFF80001234,
	// which the 64-bit comparison below would catch.
	saveNoOp.SaveEHandle(nullptr, &value, 0x80001234u);
	EXPECT_EQ(value.GetType(), KV3_TYPE_UINT);
	EXPECT_EQ(value.GetSubType(), KV3_SUBTYPE_UINT64);
	EXPECT_EQ(value.GetUInt64(), 0x80001234u); // zero-extended

	CKV3TransferInterface_EHandle_Load_NoOp loadNoOp;
	EXPECT_EQ(loadNoOp.LoadEHandle(nullptr, value), 0x80001234u);
	KeyValues3 negative;
	negative.SetInt64(-1);
	EXPECT_EQ(loadNoOp.LoadEHandle(nullptr, negative), 0xFFFFFFFFu);
	KeyValues3 wide;
	wide.SetUInt64(0x1234567800000042ull);
	// Loading keeps the low 32 bits, so the upper half 0x12345678 is dropped without the value
	// being refused.
	EXPECT_EQ(loadNoOp.LoadEHandle(nullptr, wide), 0x42u);
	KeyValues3 text;
	text.SetString("12");
	// Text is not parsed as a number here and gives no entity, unlike KV3ToInt64, which reads "42"
	// as 42.
	EXPECT_EQ(loadNoOp.LoadEHandle(nullptr, text), INVALID_EHANDLE_INDEX);
	EXPECT_EQ(loadNoOp.LoadEHandle(nullptr, KV3SharedNullValue()), INVALID_EHANDLE_INDEX);

	// The save object's number is signed and stored sign-extended.
	struct CNegativeSave final : ISave
	{
		void WriteInt(const char*, const int32*, int32) override {}
		void WriteFields(const char*, const void*, const DataMapField_t*, int32) override {}
		void StartBlock(const char*) override {}
		void EndBlock() override {}
		KeyValues3* GetCurrentKV3() override { return nullptr; }
		// The one method that matters to this test; the others exist because the interface
		// requires them. As a 64-bit pattern, -2 is 0xFFFFFFFFFFFFFFFE.
		int32 EntityHandleToSavedNumber(uint32) override { return -2; }
	} negativeSave;
	CEntity2_EHandle_Save save(&negativeSave);
	save.SaveEHandle(nullptr, &value, 5);
	EXPECT_EQ(value.GetUInt64(), 0xFFFFFFFFFFFFFFFEull);
	EXPECT_EQ(value.GetSubType(), KV3_SUBTYPE_UINT64);

	// No entity is added to this store, so 1999 matches nothing and must come back as no entity.
	CMemorySaveRestore store;
	CEntity2_EHandle_Restore restore(&store);
	KeyValues3 unknown;
	unknown.SetUInt64(1999);
	EXPECT_EQ(restore.LoadEHandle(nullptr, unknown), INVALID_EHANDLE_INDEX);
	EXPECT_EQ(restore.LoadEHandle(nullptr, text), INVALID_EHANDLE_INDEX);
}

// Doubles lose their fraction and saturate at the int64 limits, numeric text is parsed, and types
// with no numeric reading give 0. A report is expected just when something was lost or refused, so
// null gives 0 silently while an array gives 0 with an error.
TEST(KV3ToInt64, Readings)
{
	struct Case_t
	{
		const char* m_pszText;
		int64 m_nValue;
		const char* m_pszError;
	};
	const Case_t cases[] = {
		{"null", 0, nullptr},
		{"true", 1, nullptr},
		{"-12", -12, nullptr},
		{"2.5", 2, "Cast of 2.5 loses value information (returning 2)"},
		{"-2.0", -2, nullptr},
		{"1e300", std::numeric_limits<int64>::max(), "loses value information"},
		{"-1e300", std::numeric_limits<int64>::min(), "loses value information"},
		{"\"42\"", 42, nullptr},
		{"[ 1 ]", 0, "Unsupported KV3 basic type 'array' (8)!"},
	};
	for (const Case_t& c : cases)
	{
		KeyValues3 value = Parse(c.m_pszText);
		CKV3TransferLoadContext context;
		// Starts at 99, a result no row expects, so rows that yield 0 still prove that the output
		// was written.
		int64 out = 99;
		EXPECT_EQ(KV3ToInt64(&context, value, &out), c.m_nValue) << c.m_pszText;
		EXPECT_EQ(out, c.m_nValue) << c.m_pszText;
		const std::string errors = context.GetErrorText().Get();
		if (c.m_pszError)
			EXPECT_NE(errors.find(c.m_pszError), std::string::npos) << c.m_pszText << ": " << errors;
		else
			EXPECT_TRUE(errors.empty()) << c.m_pszText << ": " << errors;
	}

	KeyValues3 nan;
	nan.SetDouble(std::nan(""));
	CKV3TransferLoadContext context;
	// A null output pointer is accepted and the result is then only returned. NaN has no nearest
	// integer, so it reads as 0 with a report.
	EXPECT_EQ(KV3ToInt64(&context, nan, nullptr), 0);
	EXPECT_NE(std::string(context.GetErrorText().Get()).find("loses value information"), std::string::npos);

	KeyValues3 pointer;
	// Any address would do here, since the pointer is refused as a number.
	pointer.SetPointer(&context);
	// A fresh context, because the earlier one already holds the NaN report.
	CKV3TransferLoadContext pointerContext;
	EXPECT_EQ(KV3ToInt64(&pointerContext, pointer, nullptr), 0);
	EXPECT_NE(std::string(pointerContext.GetErrorText().Get()).find("Pointers cannot be used as numeric values"),
		std::string::npos);
}
