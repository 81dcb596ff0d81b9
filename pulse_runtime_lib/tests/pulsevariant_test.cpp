/*
 * Checks a variant that carries its type along with its value: where the value is stored, how two
 * variants compare, and what KeyValues3 data loads into one or comes out of it. Make builds the
 * typed operands for the comparison and saving checks, while the storage checks drive SetType, As
 * and Reset directly. The KeyValues3 checks run a table of texts through the standalone load, then
 * save through a transfer context and load the result back. Each test builds its own variants, so
 * none depends on another having run.
 */
#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/bufferstring.h>
#include <plinth0/utlstring.h>
#include <pulse_runtime_lib/pulsevariant.h>

#include <string>

namespace
{
// The pointer is untyped, so the caller must match it to type: an int32 for PVAL_INT, three floats
// for PVAL_VEC3.
CPulseVariant Make(int32 type, const void* value)
{
	CPulseVariant v;
	v.SetValue(CPulseValueFullType(type), value);
	return v;
}

} // namespace

TEST(PulseVariant, StorageInlineOrOnTheHeap)
{
	CPulseVariant v;
	EXPECT_FALSE(v.IsValid());
	v.SetType(CPulseValueFullType(PVAL_INT));
	EXPECT_FALSE(v.IsHeapStored());
	// An inline value starts at the variant's own address, which is how the test tells it from a
	// heap block.
	EXPECT_EQ(v.GetData(), static_cast<void*>(&v));
	v.SetType(CPulseValueFullType(PVAL_VEC3));
	EXPECT_TRUE(v.IsHeapStored());
	EXPECT_NE(v.GetData(), static_cast<void*>(&v));
	// Gives the repeated SetType below something to lose: if it cleared the value, 4.0 would not
	// be read back.
	v.As<float[3]>()[1] = 4.0f;
	// The same type again keeps the value.
	v.SetType(CPulseValueFullType(PVAL_VEC3));
	EXPECT_EQ(v.As<float[3]>()[1], 4.0f);
	v.Reset();
	EXPECT_FALSE(v.IsValid());
	EXPECT_FALSE(v.IsHeapStored());

	// Texts and arrays live inline and are copied by their own rules.
	CPulseVariant text;
	text.SetType(CPulseValueFullType(PVAL_STRING));
	text.As<CUtlString>().Set("hello");
	CPulseVariant copy(text);
	EXPECT_STREQ(copy.As<CUtlString>().Get(), "hello");
	// Different pointers show that the copy has characters of its own, so changing or destroying
	// one text leaves the other intact.
	EXPECT_NE(copy.As<CUtlString>().Get(), text.As<CUtlString>().Get());
	// Self-assignment must not release the text before copying from it.
	copy = copy;
	EXPECT_STREQ(copy.As<CUtlString>().Get(), "hello");
}

TEST(PulseVariant, ComparisonConvertsTheOtherOperand)
{
	const int32 one = 1;
	const float onePointNine = 1.9f, nearlyOne = 1.0005f;
	const CPulseVariant i1 = Make(PVAL_INT, &one);
	const CPulseVariant f19 = Make(PVAL_FLOAT, &onePointNine);
	const CPulseVariant fNear = Make(PVAL_FLOAT, &nearlyOne);
	float v[3] = {1, 2, 3};
	const uint32 handle = 5;
	const CPulseVariant vec = Make(PVAL_VEC3, v), ent = Make(PVAL_EHANDLE, &handle);
	struct Case_t
	{
		const CPulseVariant* m_pA;
		const CPulseVariant* m_pB;
		bool m_bEqual;
		const char* m_pszWhat;
	};
	// The left operand sets the type, so swapping a pair can change the answer. A difference of
	// 0.0005 passes the float tolerance, one of 0.9 does not.
	const Case_t cases[] = {
		{&i1, &f19, true, "1.9 becomes the integer 1"},
		{&f19, &i1, false, "1 becomes 1.0, too far from 1.9"},
		{&fNear, &i1, true, "within the float tolerance"},
		{&i1, &fNear, true, "truncated to 1"},
		{&vec, &ent, false, "no conversion either way"},
		{&ent, &vec, false, "no conversion either way"},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(c.m_pA->EqualsWithConversion(*c.m_pB), c.m_bEqual) << c.m_pszWhat;
	EXPECT_FALSE(i1.Equals(f19, false)); // without conversion the types must be compatible
	EXPECT_TRUE(i1.Equals(Make(PVAL_INT, &one), false));
}

TEST(PulseVariant, KeyValues3Forms)
{
	const int32 seven = 7;
	struct Case_t
	{
		const char* m_pszForm;
		bool m_bValid;
		const char* m_pszType;
	};
	const Case_t cases[] = {
		{"[ \"PVAL_INT\", 7 ]", true, "PVAL_INT"},
		{"[ \"PVAL_VOID\" ]", false, ""},
		{"[ \"PVAL_INT\", 7, 8 ]", false, ""},	  // three elements
		{"[ \"PVAL_NOPE\", 7 ]", false, ""},	  // no such type
		{"[ \"PVAL_ARRAY:PVAL_FLOAT\", [ 1.5, 2 ] ]", true, "PVAL_ARRAY:PVAL_FLOAT"},
		{"{ a = 1 }", false, ""},
	};
	for (const Case_t& c : cases)
	{
		KeyValues3 form;
		CUtlString error;
		// Each text has to parse as KeyValues3 first, so an invalid variant below comes from the
		// variant's own loading rules.
		ASSERT_TRUE(LoadKV3Text_NoHeader(&form, &error, c.m_pszForm, "test")) << c.m_pszForm << error.Get();
		CPulseVariant v;
		v.SetValue(CPulseValueFullType(PVAL_INT), &seven); // loading replaces whatever was held
		v.LoadFromKV3Standalone(form);
		EXPECT_EQ(v.IsValid(), c.m_bValid) << c.m_pszForm;
		CBufferString name;
		// Rejected rows are compared with PVAL_VOID, so their empty m_pszType is never used.
		EXPECT_STREQ(v.GetType().GetTypeName(name), c.m_bValid ? c.m_pszType : "PVAL_VOID") << c.m_pszForm;
	}

	// Round trip of a valid variant, and the one-element form of an empty one.
	const CPulseVariant saved = Make(PVAL_INT, &seven);
	KeyValues3 out;
	{
		CKV3TransferSaveContext context;
		context.PushValue(&out);
		saved.SaveToKV3(&context);
		context.PopValue();
	}
	ASSERT_TRUE(out.IsArray());
	ASSERT_EQ(out.GetArrayElementCount(), 2);
	EXPECT_STREQ(out.GetArrayElement(0)->GetString(), "PVAL_INT");
	EXPECT_EQ(out.GetArrayElement(0)->GetSubType(), KV3_SUBTYPE_STRING);
	EXPECT_EQ(out.GetArrayElement(1)->GetInt(), 7);
	CPulseVariant loaded;
	loaded.LoadFromKV3Standalone(out);
	EXPECT_TRUE(loaded.Equals(saved, false));

	KeyValues3 empty;
	{
		CKV3TransferSaveContext context;
		context.PushValue(&empty);
		CPulseVariant().SaveToKV3(&context);
		context.PopValue();
	}
	ASSERT_EQ(empty.GetArrayElementCount(), 1);
	EXPECT_STREQ(empty.GetArrayElement(0)->GetString(), "PVAL_VOID");

	KeyValues3 valueOnly;
	// Writes the value without its type, giving a bare 7 instead of the two-element array above.
	saved.SaveValueToKV3Standalone(&valueOnly);
	EXPECT_EQ(valueOnly.GetType(), KV3_TYPE_INT);
	EXPECT_EQ(valueOnly.GetInt(), 7);
}

TEST(PulseVariant, StandaloneLoadHasNoResourceInterface)
{
	KeyValues3 form;
	CUtlString error;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&form, &error, "[ \"PVAL_RESOURCE:zmdl\", resource:\"models/a.zmdl\" ]", "test"));
	CPulseVariant v;
	v.LoadFromKV3Standalone(form);
	// The type loads even though the resource does not, so a valid variant may still hold a null
	// pointer.
	ASSERT_TRUE(v.IsValid());
	EXPECT_EQ(v.As<void*>(), nullptr); // stays at its zero value
}
