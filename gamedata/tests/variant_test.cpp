/*
 * Exercises the tagged variant value on its own and through its save operations. The helpers save
 * a variant into an in-memory store and restore it into another variant, so a test can inspect the
 * raw fields in between. A type number is written under "type", and the value goes into a field
 * named after the variant's field with a suffix. Tests that need the entity name table install a
 * global entity system and must remove it again.
 */
#include "memorysaverestore.h"

#include <gamedata/entityidentity.h>
#include <gamedata/variant.h>
#include <gtest/gtest.h>
#include <logtestsupport/logcapture.h>
#include <plinth0/bufferstring.h>

#include <cmath>
#include <functional>
#include <string>

namespace
{
// Describes a field with a single variant. Saving and restoring use the same description, because
// the stored names are built from its field name.
const DataMapField_t kValueField = {SAVEDATA_FIELD_CUSTOM, "m_Value", 0, 1, SAVEDATA_FIELD_SAVED, nullptr, 16};

void SaveVariant(CMemorySaveRestore& store, CVariant& variant)
{
	GetVariantSaveDataOps()->Save({&variant, nullptr, &kValueField}, &store);
}

CVariant RestoreVariant(CMemorySaveRestore& store)
{
	CVariant out;
	out.SetInt(77); // restore starts from void whatever was there
	GetVariantSaveDataOps()->Restore({&out, nullptr, &kValueField}, &store);
	return out;
}

// Ignores the success result, so a variant without a text form simply reads as an empty string.
std::string Text(const CVariant& v)
{
	CBufferString out;
	v.ToString(out);
	return out.Get();
}

int32 SavedType(const CMemorySaveRestore& store)
{
	// at() throws when no type was stored, which ends the test instead of reading missing bytes.
	const std::vector<uint8>& bytes = store.m_Fields.at("type");
	// The stored data is a plain byte vector, so the number is copied out rather than read through
	// a cast pointer.
	int32 type = -1;
	std::memcpy(&type, bytes.data(), sizeof(type));
	return type;
}
} // namespace

TEST(Variant, TypeNames)
{
	struct Case_t
	{
		int32 m_nType;
		const char* m_pszName;
	};
	// The last three numbers cover a gap inside the table, the first number past its end and a
	// negative one; all get the same fallback name.
	const Case_t cases[] = {
		{0, "void"}, {2, "string_t"}, {14, "vectorws"}, {30, "cstring"}, {38, "utlstringtoken"},
		{79, "globalsymbol"}, {7, "unknown_variant_type"}, {80, "unknown_variant_type"}, {-1, "unknown_variant_type"},
	};
	for (const Case_t& c : cases)
		EXPECT_STREQ(VariantFieldTypeName(c.m_nType), c.m_pszName) << c.m_nType;
}

TEST(Variant, TextForms)
{
	const float v3[3] = {1.5f, -2.0f, 0.25f};
	const float v2[2] = {3.0f, 4.5f};
	const float v4[4] = {1.0f, 2.0f, 3.0f, 4.0f};
	struct Case_t
	{
		std::function<void(CVariant&)> m_Set;
		bool m_bOk;
		const char* m_pszText;
	};
	const Case_t cases[] = {
		{[](CVariant&) {}, false, ""},
		{[](CVariant& v) { v.SetFloat(2.5f); }, true, "2.5"},
		{[](CVariant& v) { v.SetFloat64(0.125); }, true, "0.125"},
		{[](CVariant& v) { v.SetInternedString(nullptr); }, true, "(null)"},
		{[&](CVariant& v) { v.SetFloats(VFIELD_QANGLE, v3); }, true, "1.5 -2 0.25"},
		{[&](CVariant& v) { v.SetFloats(VFIELD_VECTOR4D, v4); }, true, "1 2 3 4"},
		{[](CVariant& v) { v.SetInt(-12); }, true, "-12"},
		{[](CVariant& v) { v.SetBool(true); }, true, "true"},
		{[](CVariant& v) { v.SetColor(1, 2, 3, 4); }, true, "1 2 3 4"},
		{[](CVariant& v) { v.SetEHandle(0xFFFFFFFF); }, true, "4294967295"},
		{[&](CVariant& v) { v.SetFloats(VFIELD_VECTOR2D, v2); }, true, "3 4.5"},
		{[](CVariant& v) { v.SetInt64(-5000000000LL); }, true, "-5000000000"},
		{[](CVariant& v) { v.SetUInt64(18446744073709551615ULL); }, true, "18446744073709551615"},
		{[](CVariant& v) { v.SetCString("hello"); }, true, "hello"},
		{[](CVariant& v) { v.SetInternedString("sym", VFIELD_GLOBALSYMBOL); }, true, "sym"},
	};
	for (const Case_t& c : cases)
	{
		CVariant value;
		c.m_Set(value);
		// The old text shows that ToString replaces the buffer even when it fails: a void variant
		// returns false and leaves an empty string.
		CBufferString out("stale");
		EXPECT_EQ(value.ToString(out), c.m_bOk) << VariantFieldTypeName(value.GetType());
		EXPECT_STREQ(out.Get(), c.m_pszText) << VariantFieldTypeName(value.GetType());
	}

	testsupport::CLogCapture log;
	CVariant script;
	// The type is set directly with zero bits, since only the type matters for the refusal and its
	// log message.
	script.SetRaw(VFIELD_HSCRIPT, 0);
	CBufferString out("stale");
	EXPECT_FALSE(script.ToString(out));
	EXPECT_STREQ(out.Get(), "");
	EXPECT_TRUE(log.Contains("No conversion from hscript to string at the moment!\n"));
}

TEST(Variant, VectorReadings)
{
	const float v3[3] = {1.0f, 2.0f, 3.0f};
	float out[3];
	CVariant text;
	text.SetInternedString("4 5 6");
	text.ToVector(out);
	EXPECT_EQ(out[0], 4.0f);
	EXPECT_EQ(out[2], 6.0f);
	CVariant empty;
	empty.SetCString("");
	// The marker shows that an empty text really writes zeros and does not leave the output as it
	// was.
	out[0] = 9.0f;
	empty.ToVector(out);
	EXPECT_EQ(out[0], 0.0f);
	// A world-space vector is read as an ordinary vector, without any conversion.
	CVariant ws;
	ws.SetFloats(VFIELD_POSITION_VECTOR, v3);
	ws.ToVector(out);
	EXPECT_EQ(out[1], 2.0f);

	testsupport::CLogCapture log;
	CVariant number;
	number.SetInt(3);
	out[0] = 7.0f, out[1] = 8.0f, out[2] = 9.0f;
	number.ToVector(out);
	EXPECT_EQ(out[0], 7.0f); // left as it was
	EXPECT_TRUE(log.Contains("No free conversion of integer variant to Vector right now\n"));
}

TEST(Variant, CopiesOwnTheirBlocks)
{
	const float v3[3] = {1.0f, 2.0f, 3.0f};
	CVariant ws;
	ws.SetFloats(VFIELD_POSITION_VECTOR, v3);
	CVariant copy;
	copy.SetCString("old"); // freed by the copy
	ws.CopyTo(copy);
	EXPECT_EQ(copy.GetType(), VFIELD_VECTOR); // a world-space vector copies as a plain vector
	// Each variant must have its own block, or freeing one would leave the other with a dangling
	// pointer.
	EXPECT_NE(copy.GetFloats(), ws.GetFloats());
	EXPECT_EQ(copy.GetFloats()[2], 3.0f);
	EXPECT_TRUE(copy.GetFlags() & CVariant::FLAG_OWNS_BLOCK);

	CVariant text;
	text.SetCString("abc");
	CVariant textCopy(text);
	EXPECT_NE(textCopy.GetText(), text.GetText());
	EXPECT_STREQ(textCopy.GetText(), "abc");
	CVariant nullText;
	// A null text keeps its type when copied and stays null; it does not turn into an empty
	// string.
	nullText.SetCString(nullptr);
	CVariant nullCopy(nullText);
	EXPECT_EQ(nullCopy.GetType(), VFIELD_CSTRING);
	EXPECT_EQ(nullCopy.GetText(), nullptr);

	CVariant number;
	number.SetInt(5);
	CVariant numberCopy(number);
	EXPECT_EQ(numberCopy.GetInt(), 5);
	// A number is stored in the variant itself, so there is no block to own or free.
	EXPECT_FALSE(numberCopy.GetFlags() & CVariant::FLAG_OWNS_BLOCK);
}

TEST(VariantSaveRestore, RoundTripsEveryHandledType)
{
	const float v3[3] = {1.5f, 2.5f, -3.5f};
	struct Case_t
	{
		const char* m_pszLabel;
		std::function<void(CVariant&)> m_Set;
		// Kept apart from the type that was saved because the two can differ: a cstring is written
		// with its own type number but restored as a string_t.
		VariantFieldType_t m_nRestoredType;
		const char* m_pszText;
	};
	const Case_t cases[] = {
		{"bool", [](CVariant& v) { v.SetBool(true); }, VFIELD_BOOLEAN, "true"},
		{"int", [](CVariant& v) { v.SetInt(-9); }, VFIELD_INTEGER, "-9"},
		{"float", [](CVariant& v) { v.SetFloat(0.5f); }, VFIELD_FLOAT, "0.5"},
		{"ehandle", [](CVariant& v) { v.SetEHandle(0x18005); }, VFIELD_EHANDLE, "98309"},
		{"color", [](CVariant& v) { v.SetColor(9, 8, 7, 6); }, VFIELD_COLOR32, "9 8 7 6"},
		{"uint64", [](CVariant& v) { v.SetUInt64(1ULL << 40); }, VFIELD_UINT64, "1099511627776"},
		{"vector", [&](CVariant& v) { v.SetFloats(VFIELD_VECTOR, v3); }, VFIELD_VECTOR, "1.5 2.5 -3.5"},
		{"vectorws", [&](CVariant& v) { v.SetFloats(VFIELD_POSITION_VECTOR, v3); }, VFIELD_POSITION_VECTOR,
			"1.5 2.5 -3.5"},
		{"string_t", [](CVariant& v) { v.SetInternedString("relay_1"); }, VFIELD_STRING, "relay_1"},
		// A cstring comes back as a string_t of the same text.
		{"cstring", [](CVariant& v) { v.SetCString("Open"); }, VFIELD_STRING, "Open"},
		{"globalsymbol", [](CVariant& v) { v.SetInternedString("sym", VFIELD_GLOBALSYMBOL); }, VFIELD_GLOBALSYMBOL,
			"sym"},
	};
	for (const Case_t& c : cases)
	{
		CVariant value;
		c.m_Set(value);
		CMemorySaveRestore store;
		SaveVariant(store, value);
		// Checks the type at the time of saving, so a change of type is known to happen while
		// restoring.
		EXPECT_EQ(SavedType(store), int32(value.GetType())) << c.m_pszLabel;
		const CVariant restored = RestoreVariant(store);
		EXPECT_EQ(restored.GetType(), c.m_nRestoredType) << c.m_pszLabel;
		EXPECT_EQ(Text(restored), c.m_pszText) << c.m_pszLabel;
	}
}

TEST(VariantSaveRestore, FieldRecordsAndEntityNameTable)
{
	CEntitySystem system;
	// The global has to be set before saving for the name to go through this system's table. It is
	// cleared before the second half, which saves a vector and needs no names.
	g_pEntitySystem = &system;
	CVariant text;
	text.SetCString("Door");
	CMemorySaveRestore store;
	SaveVariant(store, text);
	ASSERT_EQ(store.m_FieldTypes.count("m_Value.iszString"), 1u);
	// 2 is the number of string_t, the form a cstring is saved in.
	EXPECT_EQ(store.m_FieldTypes["m_Value.iszString"], 2);
	// The text went through the entity system's name table: the saved symbol is that table's.
	const char* saved = nullptr;
	std::memcpy(&saved, store.m_Fields["m_Value.iszString"].data(), sizeof(saved));
	// Compares addresses, not text: "DOOR" finds the entry made for "Door", so the table ignores
	// case and gives out one pointer per name.
	EXPECT_EQ(saved, system.InternEntityName("DOOR").String());
	g_pEntitySystem = nullptr;

	CVariant ws;
	const float v3[3] = {1.0f, 2.0f, 3.0f};
	ws.SetFloats(VFIELD_POSITION_VECTOR, v3);
	CMemorySaveRestore wsStore;
	SaveVariant(wsStore, ws);
	EXPECT_EQ(wsStore.m_FieldTypes["m_Value.vecSave"], 14);
	// Three floats of four bytes each are stored, with no pointer or flags.
	EXPECT_EQ(wsStore.m_Fields["m_Value.vecSave"].size(), 12u);
}

TEST(VariantSaveRestore, VoidWritesOnlyItsType)
{
	CVariant empty;
	CMemorySaveRestore store;
	SaveVariant(store, empty);
	ASSERT_EQ(store.m_WriteOrder.size(), 1u);
	EXPECT_EQ(store.m_WriteOrder[0], "type");
	EXPECT_EQ(SavedType(store), 0);
	EXPECT_EQ(RestoreVariant(store).GetType(), VFIELD_VOID);
	EXPECT_TRUE(GetVariantSaveDataOps()->IsEmpty({&empty, nullptr, &kValueField}));
	CVariant full;
	full.SetInt(1);
	EXPECT_FALSE(GetVariantSaveDataOps()->IsEmpty({&full, nullptr, &kValueField}));
	// Every variant of a counted field must be void.
	CVariant pair[2];
	// The value is false, but the type is no longer void. Emptiness depends on the type and not on
	// the value, and the second element has to be looked at to see it.
	pair[1].SetBool(false);
	const DataMapField_t two = {SAVEDATA_FIELD_CUSTOM, "m_Pair", 0, 2, SAVEDATA_FIELD_SAVED, nullptr, 32};
	EXPECT_FALSE(GetVariantSaveDataOps()->IsEmpty({pair, nullptr, &two}));
}

TEST(VariantSaveRestore, RestoredVectorOwnsItsFloats)
{
	CMemorySaveRestore store;
	{
		// The source variant is destroyed before the restore, so the floats can come only from the
		// store.
		CVariant v;
		const float v3[3] = {4.0f, 5.0f, 6.0f};
		v.SetFloats(VFIELD_VECTOR, v3);
		SaveVariant(store, v);
	}
	const CVariant restored = RestoreVariant(store);
	store.m_Fields.clear(); // nothing of the save object is kept
	ASSERT_NE(restored.GetFloats(), nullptr);
	EXPECT_TRUE(restored.GetFlags() & CVariant::FLAG_OWNS_BLOCK);
	EXPECT_EQ(restored.GetFloats()[0], 4.0f);
	EXPECT_EQ(restored.GetFloats()[2], 6.0f);
}

TEST(VariantSaveRestore, UnhandledTypesAreReportedAndKeepTheirTypeWithAZeroValue)
{
	testsupport::CLogCapture log;
	// A vector2d variant has no save path: only its type is written, with the report.
	CVariant v2;
	const float xy[2] = {1.0f, 2.0f};
	v2.SetFloats(VFIELD_VECTOR2D, xy);
	CMemorySaveRestore store;
	SaveVariant(store, v2);
	EXPECT_EQ(SavedType(store), int32(VFIELD_VECTOR2D));
	// 25 is the type number of a two-component vector, the same number the store holds.
	EXPECT_TRUE(log.Contains("Bad type 25 in saved CVariant\n"));

	// Restoring it reports again and keeps the type with a zero value: a pointer type without its block, which
	// every reading and a further save treat as no value.
	const CVariant restored = RestoreVariant(store);
	EXPECT_EQ(restored.GetType(), VFIELD_VECTOR2D);
	// No block may be attached and the owning flag must be off, so that destroying or copying the
	// variant has nothing to free or read.
	EXPECT_EQ(restored.GetRawBits(), 0u);
	EXPECT_FALSE(restored.GetFlags() & CVariant::FLAG_OWNS_BLOCK);
	EXPECT_EQ(Text(restored), "");
	float out[3] = {7.0f, 7.0f, 7.0f};
	restored.ToVector(out); // no vector reading of a vector2d: the output stays as it was
	EXPECT_EQ(out[0], 7.0f);
	const CVariant copy(restored);
	EXPECT_EQ(copy.GetType(), VFIELD_VECTOR2D);
	EXPECT_EQ(copy.GetFloats(), nullptr);
	// Saved again, the type survives, so it is not mistaken for an empty value.
	CVariant again(restored);
	EXPECT_FALSE(GetVariantSaveDataOps()->IsEmpty({&again, nullptr, &kValueField}));
	CMemorySaveRestore secondStore;
	SaveVariant(secondStore, again);
	EXPECT_EQ(SavedType(secondStore), int32(VFIELD_VECTOR2D));
}

TEST(VariantSaveRestore, RestoreOfATypeWithoutASavePathKeepsItsNumber)
{
	struct Case_t
	{
		// Wider than the variant's own type field on purpose, so damaged numbers such as 300 and
		// -5 can be stored.
		int32 m_nSavedType;
		int32 m_nRestoredType;
		// A numeric type reads its zero value as "0", while types that need a block or have no
		// text form read as empty.
		const char* m_pszText;
	};
	const Case_t cases[] = {
		{VFIELD_INTEGER64, VFIELD_INTEGER64, "0"},
		{VFIELD_FLOAT64, VFIELD_FLOAT64, "0"},
		{VFIELD_UINT32, VFIELD_UINT32, "0"},
		{VFIELD_QUATERNION, VFIELD_QUATERNION, ""},
		{VFIELD_HSCRIPT, VFIELD_HSCRIPT, ""},
		{7, 7, ""}, // a number the table does not name
		// A number no variant type byte can hold is damage: nothing of it is kept.
		{300, VFIELD_VOID, ""},
		{-5, VFIELD_VOID, ""},
	};
	for (const Case_t& c : cases)
	{
		testsupport::CLogCapture log;
		CMemorySaveRestore store;
		// The store is filled by hand with nothing but a type number, as a save made here could
		// not contain the damaged ones.
		store.m_Fields["type"].resize(sizeof(int32));
		std::memcpy(store.m_Fields["type"].data(), &c.m_nSavedType, sizeof(int32));
		const CVariant restored = RestoreVariant(store);
		EXPECT_EQ(int32(restored.GetType()), c.m_nRestoredType) << c.m_nSavedType;
		EXPECT_EQ(restored.GetRawBits(), 0u) << c.m_nSavedType;
		EXPECT_EQ(Text(restored), c.m_pszText) << c.m_nSavedType;
		// The message must name the number as it was stored, even when the restored variant ends
		// up void.
		EXPECT_TRUE(log.Contains("Bad type " + std::to_string(c.m_nSavedType) + " in saved CVariant\n"))
			<< c.m_nSavedType;
	}
}
