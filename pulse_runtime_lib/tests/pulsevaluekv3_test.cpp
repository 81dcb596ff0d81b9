/*
 * Checks how pulse values are written to KeyValues3 forms and read back. Load and Save wrap one
 * transfer each: they create a context, attach the do-nothing interfaces if asked, push the value,
 * let the type do the work, pop it and return the error text the context gathered. Bad input is
 * reported there while the transfer still yields a fallback value, so many tests check both the
 * text and the value. Tests that need other context settings, or call a single reader directly,
 * create their own context.
 */
#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/bufferstring.h>
#include <plinth0/utlstring.h>
#include <pulse_runtime_lib/pulsearray.h>
#include <pulse_runtime_lib/pulseids.h>
#include <pulse_runtime_lib/pulsekv3.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
KeyValues3 Parse(const char* text)
{
	KeyValues3 value;
	CUtlString error;
	// A text that does not parse marks the test as failed but does not stop it, so the caller goes
	// on with whatever the value holds.
	EXPECT_TRUE(LoadKV3Text_NoHeader(&value, &error, text, "test")) << text << error.Get();
	return value;
}

struct LoadResult_t
{
	std::string m_Errors;
};

// Reads the value's form into storage of the type through a context with the do-nothing interfaces.
template <class T>
LoadResult_t Load(const CPulseValueFullType& type, const KeyValues3& value, T* out, bool interfaces = true)
{
	CKV3TransferLoadContext context;
	// Declared after the context it is given a pointer to, so it is destroyed first. It must stay
	// alive until the load below is done.
	std::unique_ptr<CPulseInterfaceHelpers_Load_NoOp> helpers;
	if (interfaces)
		helpers = std::make_unique<CPulseInterfaceHelpers_Load_NoOp>(&context, false);
	context.PushValue(const_cast<KeyValues3*>(&value));
	type.LoadValueFromKV3(out, &context);
	context.PopValue();
	// The error text is copied into the result before the context that holds it is destroyed.
	return {context.GetErrorText().Get()};
}

// The value is untyped, so the caller must pass storage that matches the type, such as a float for
// PVAL_FLOAT or four bytes for a colour. If nothing is written, out stays null, and tests rely on
// that.
std::string Save(const CPulseValueFullType& type, const void* value, KeyValues3* out, bool interfaces = true)
{
	CKV3TransferSaveContext context;
	std::unique_ptr<CPulseInterfaceHelpers_Save_NoOp> helpers;
	if (interfaces)
		helpers = std::make_unique<CPulseInterfaceHelpers_Save_NoOp>(&context);
	context.PushValue(out);
	type.SaveValueToKV3(value, &context);
	context.PopValue();
	return context.GetErrorText().Get();
}
} // namespace

TEST(PulseValueKV3, NumericReadRule)
{
	struct Case_t
	{
		const char* m_pszValue;
		int16 m_nExpected;
		const char* m_pszMessage; // substring of the reported text, or "" for none
	};
	// Narrowing keeps the low 16 bits: 70000 - 65536 = 4464. 1e300 first becomes the largest
	// 64-bit integer, whose low 16 bits are all ones, hence -1. A fraction is cut off and
	// reported, while a numeric string, a bool and null convert without a message.
	const Case_t cases[] = {
		{"70000", 4464, "Cast of 70000 loses value information (returning 4464)"},
		{"70000.0", 4464, "Cast of 70000"},	 // the double narrows as the integer does
		{"-1", -1, ""},
		{"2.5", 2, "Cast of 2.5 loses value information (returning 2)"},
		{"1e300", -1, "Cast of"},			 // saturates at the 64-bit range, then narrows
		{"\"12\"", 12, ""},
		{"true", 1, ""},
		{"null", 0, ""},
		{"{ a = 1 }", 0, "Unsupported KV3 basic type 'table' (9)!"},
	};
	for (const Case_t& c : cases)
	{
		const KeyValues3 value = Parse(c.m_pszValue);
		CKV3TransferLoadContext context;
		// 99 is expected by no row, so the null and table rows prove that 0 is really written.
		int16 out = 99;
		KV3ToInt16(&context, value, &out);
		EXPECT_EQ(out, c.m_nExpected) << c.m_pszValue;
		const std::string errors = context.GetErrorText().Get();
		if (*c.m_pszMessage)
		{
			EXPECT_NE(errors.find(c.m_pszMessage), std::string::npos) << c.m_pszValue << ": " << errors;
		}
		else
		{
			EXPECT_EQ(errors, "") << c.m_pszValue;
		}
	}
}

TEST(PulseValueKV3, ValueForms)
{
	// Integers, floats, texts.
	{
		int32 v = 0;
		EXPECT_EQ(Load(CPulseValueFullType(PVAL_INT), Parse("\"12\""), &v).m_Errors, "");
		EXPECT_EQ(v, 12);
		// v still holds 12 from the load above, so reading 0 shows that an unsupported form
		// overwrites the output as well as reporting.
		const LoadResult_t r = Load(CPulseValueFullType(PVAL_INT), Parse("{ }"), &v);
		EXPECT_EQ(v, 0);
		EXPECT_NE(r.m_Errors.find("Unsupported KV3 basic type 'table' (9)!"), std::string::npos) << r.m_Errors;
		EXPECT_NE(Load(CPulseValueFullType(PVAL_INT), Parse("2.5"), &v).m_Errors.find("Cast of 2.5"), std::string::npos);
		EXPECT_EQ(v, 2);
	}
	{
		// 0.1f widens to a double exactly and narrows back to the same float, so the round trip
		// can be compared with plain equality.
		const float tenth = 0.1f;
		KeyValues3 out;
		Save(CPulseValueFullType(PVAL_FLOAT), &tenth, &out);
		EXPECT_EQ(out.GetType(), KV3_TYPE_DOUBLE);
		EXPECT_EQ(out.GetSubType(), KV3_SUBTYPE_FLOAT32);
		float back = 0;
		Load(CPulseValueFullType(PVAL_FLOAT), out, &back);
		EXPECT_EQ(back, tenth);
	}
	// Colours: three numbers with alpha 255, four otherwise.
	{
		const uint8 opaque[4] = {1, 2, 3, 255}, clear[4] = {1, 2, 3, 0};
		KeyValues3 a, b;
		Save(CPulseValueFullType(PVAL_COLOR_RGB), opaque, &a);
		Save(CPulseValueFullType(PVAL_COLOR_RGB), clear, &b);
		EXPECT_EQ(a.GetArrayElementCount(), 3);
		EXPECT_EQ(b.GetArrayElementCount(), 4);
		// back starts with alpha 0, so the match with opaque shows that reading the three-number
		// form fills in 255.
		uint8 back[4] = {};
		Load(CPulseValueFullType(PVAL_COLOR_RGB), a, back);
		EXPECT_EQ(std::memcmp(back, opaque, 4), 0);
	}
	// Entity handles: the invalid one is null; others pass through the do-nothing interfaces unchanged.
	{
		const uint32 invalid = 0xFFFFFFFFu, handle = 0x1234;
		KeyValues3 a, b;
		Save(CPulseValueFullType(PVAL_EHANDLE), &invalid, &a);
		EXPECT_TRUE(a.IsNull());
		Save(CPulseValueFullType(PVAL_EHANDLE), &handle, &b);
		EXPECT_EQ(b.GetSubType(), KV3_SUBTYPE_UINT64);
		uint32 back = 0;
		Load(CPulseValueFullType(PVAL_EHANDLE), b, &back);
		EXPECT_EQ(back, handle);
		// back holds 0x1234 from the load before. Null must replace it with the invalid handle,
		// not leave the old one in place.
		Load(CPulseValueFullType(PVAL_EHANDLE), a, &back);
		EXPECT_EQ(back, 0xFFFFFFFFu);
	}
	// Game time: 0 without an interface writes null silently; other times report the missing interface.
	{
		const float zero = 0.0f, later = 12.5f;
		KeyValues3 a, b, c;
		EXPECT_EQ(Save(CPulseValueFullType(PVAL_GAMETIME), &zero, &a, false), "");
		EXPECT_TRUE(a.IsNull());
		EXPECT_NE(Save(CPulseValueFullType(PVAL_GAMETIME), &later, &b, false)
					  .find("Missing required transfer interface: IKV3TransferInterface_GameTime_Save"),
			std::string::npos);
		EXPECT_TRUE(b.IsNull());
		Save(CPulseValueFullType(PVAL_GAMETIME), &later, &c);
		float back = 0;
		Load(CPulseValueFullType(PVAL_GAMETIME), c, &back);
		EXPECT_EQ(back, 12.5f);
	}
	// Schema enums: by enumerator name; flags text for flag enums; an unknown enum writes "" and reads 0.
	{
		// Schema enum values are handed over as int64 in both directions. The flags value 9 splits
		// into bits 1 and 8, and their names are joined with '|'.
		const int64 async = 1, flags = 1 | 8, seven = 7;
		KeyValues3 a, b, c;
		Save(CPulseValueFullType(PVAL_SCHEMA_ENUM, "PulseMethodCallMode_t"), &async, &a);
		EXPECT_STREQ(a.GetString(), "ASYNC_FIRE_AND_FORGET");
		Save(CPulseValueFullType(PVAL_SCHEMA_ENUM, "PulseApiFeature_t"), &flags, &b);
		EXPECT_STREQ(b.GetString(), "AF_ENTITIES|AF_PARTICLES");
		int64 back = 0;
		Load(CPulseValueFullType(PVAL_SCHEMA_ENUM, "PulseApiFeature_t"), b, &back);
		EXPECT_EQ(back, flags);
		Save(CPulseValueFullType(PVAL_SCHEMA_ENUM, "NotRegistered_t"), &seven, &c);
		EXPECT_STREQ(c.GetString(), "");
		// A non-zero start shows that the failed lookup writes 0.
		back = 5;
		Load(CPulseValueFullType(PVAL_SCHEMA_ENUM, "NotRegistered_t"), Parse("\"X\""), &back);
		EXPECT_EQ(back, 0);
	}
	// Arrays: empty and null both write an empty array; reading gives an unshared block.
	{
		CPulseValueFullType ints;
		ASSERT_TRUE(ints.ParseTypeName("PVAL_ARRAY:PVAL_INT"));
		// The storage of an array value is one pointer to its block, so transfers get the address
		// of holder. A null pointer is a legal empty array.
		CPulseArrayBlock* holder = nullptr;
		KeyValues3 a;
		Save(ints, &holder, &a);
		EXPECT_TRUE(a.IsArray());
		EXPECT_EQ(a.GetArrayElementCount(), 0);
		// Each element goes through the integer reading, so the string "4" and the double 5.0
		// become plain ints.
		Load(ints, Parse("[ 3, \"4\", 5.0 ]"), &holder);
		ASSERT_NE(holder, nullptr);
		EXPECT_EQ(holder->m_nCount, 3);
		EXPECT_EQ(holder->m_nRefCount, 1);
		EXPECT_EQ(*static_cast<int32*>(CPulseArrayBlock::GetElement(&holder, 1, 4)), 4);
		KeyValues3 b;
		Save(ints, &holder, &b);
		CBufferString text;
		EXPECT_STREQ(b.ToString(text), KeyValues3(Parse("[ 3, 4, 5 ]")).ToString(text = CBufferString()));
		// The loaded block has a reference count of 1 and holder owns that reference, so it has to
		// be given back here or the block leaks.
		CPulseArrayBlock::ReleaseHolder(&holder, ints);
	}
	// A resource with a name needs the resource interface.
	{
		void* handle = nullptr;
		const LoadResult_t r = Load(CPulseValueFullType(PVAL_RESOURCE), Parse("\"models/a.zmdl\""), &handle);
		EXPECT_NE(r.m_Errors.find("Missing required transfer interface: IKV3TransferInterface_ResourceLoad"),
			std::string::npos);
		EXPECT_EQ(handle, nullptr);
	}
}

// World-space values go through the world-space interfaces; without one a required lookup reports and writes
// nothing, so no local position is ever stored as a world-space one. A context whose interfaces are optional
// stores the vector as it is.
TEST(PulseValueKV3, WorldSpaceValuesWithoutTheirInterface)
{
	struct Case_t
	{
		int32 m_nKind;
		bool m_bInterfaces;
		bool m_bOptional;
		int32 m_nWrittenCount; // -1: nothing written (the value stays null)
		bool m_bReportsMissing;
	};
	const Case_t cases[] = {
		{PVAL_VEC3_WORLDSPACE, true, false, 3, false},
		{PVAL_VEC3_WORLDSPACE, false, false, -1, true},
		{PVAL_VEC3_WORLDSPACE, false, true, 3, false},
		{PVAL_TRANSFORM_WORLDSPACE, true, false, 8, false},
		{PVAL_TRANSFORM_WORLDSPACE, false, false, -1, true},
		{PVAL_TRANSFORM_WORLDSPACE, false, true, -1, true}, // the transform's lookup is never optional
	};
	// One buffer serves both kinds: the vector rows use the first three floats, the transform rows
	// all eight.
	const float value[8] = {1.0f, 2.0f, 3.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
	for (const Case_t& c : cases)
	{
		CKV3TransferSaveContext context;
		// Has to be set before the save. It makes the lookup for the vector optional, as the third
		// row shows, but changes nothing for the transform.
		context.m_bOption = c.m_bOptional;
		std::unique_ptr<CPulseInterfaceHelpers_Save_NoOp> helpers;
		if (c.m_bInterfaces)
			helpers = std::make_unique<CPulseInterfaceHelpers_Save_NoOp>(&context);
		KeyValues3 out;
		context.PushValue(&out);
		CPulseValueFullType(c.m_nKind).SaveValueToKV3(value, &context);
		context.PopValue();
		const std::string errors = context.GetErrorText().Get();
		const std::string what = std::to_string(c.m_nKind) + (c.m_bInterfaces ? " with" : " without") +
			(c.m_bOptional ? " interfaces, optional" : " interfaces");
		// Comparing the search result with the flag checks both directions: the message must
		// appear where expected and be absent elsewhere.
		EXPECT_EQ(errors.find("Missing required transfer interface: IKV3TransferInterface_Worldspace_Save") !=
					  std::string::npos,
			c.m_bReportsMissing)
			<< what << ": " << errors;
		if (c.m_nWrittenCount < 0)
		{
			EXPECT_TRUE(out.IsNull()) << what;
			// Nothing was written, so there is no array to read back for this row.
			continue;
		}
		ASSERT_TRUE(out.IsArray()) << what;
		ASSERT_EQ(out.GetArrayElementCount(), c.m_nWrittenCount) << what;
		float back[8] = {};
		out.GetFloatArray(c.m_nWrittenCount, back);
		EXPECT_EQ(std::memcmp(back, value, sizeof(float) * size_t(c.m_nWrittenCount)), 0) << what;
	}
}

TEST(PulseValueKV3, EnumMembers)
{
	struct Case_t
	{
		const char* m_pszValue;
		int32 m_nMode;
		int32 m_nFeature;
	};
	// Every row goes through both readers. A name that belongs to the other enum reads as 0, while
	// the number 1 is taken as it is by both. AF_ENTITIES|AF_LUMIRA combines bits 1 and 2 into 3.
	const Case_t cases[] = {
		{"\"ASYNC_FIRE_AND_FORGET\"", 1, 0},
		{"1", 1, 1},
		{"\"AF_ENTITIES|AF_LUMIRA\"", 0, 3},
		{"\"\"", 0, 0},
	};
	for (const Case_t& c : cases)
	{
		CKV3TransferLoadContext context;
		// No row expects -5, so an output left untouched fails the check.
		int32 mode = -5, feature = -5;
		const KeyValues3 value = Parse(c.m_pszValue);
		KV3ToPulseMethodCallMode(&context, value, &mode);
		KV3ToPulseApiFeature(&context, value, &feature);
		EXPECT_EQ(mode, c.m_nMode) << c.m_pszValue;
		EXPECT_EQ(feature, c.m_nFeature) << c.m_pszValue;
	}
}

TEST(PulseValueKV3, NestingDepthIsChecked)
{
	// A variant inside a variant inside ... : the context refuses to go deeper than its limit.
	std::string text;
	// A variant's form is an array of its type name and its value. Seventy wrappers around the int
	// go past the limit of 64, and the second loop must add the same number of closing brackets.
	for (int i = 0; i < 70; ++i)
		text += "[ \"PVAL_VARIANT\", ";
	text += "[ \"PVAL_INT\", 1 ]";
	for (int i = 0; i < 70; ++i)
		text += " ]";
	const KeyValues3 form = Parse(text.c_str());
	CPulseValueFullType variant(PVAL_VARIANT);
	// Size and alignment must match what GetStorageSize reports for PVAL_VARIANT, 32 and 16. These
	// are raw bytes, so the value has to be constructed before the load and destroyed afterwards.
	alignas(16) unsigned char storage[32];
	variant.ConstructValue(storage);
	const LoadResult_t r = Load(variant, form, storage);
	// A plain expectation and not an assertion, so the variant is still destroyed below when the
	// check fails.
	EXPECT_NE(r.m_Errors.find("Stack depth limit hit (64)"), std::string::npos) << r.m_Errors;
	variant.DestroyValue(storage);
}
