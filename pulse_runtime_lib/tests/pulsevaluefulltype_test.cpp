/*
 * Checks the text form, copying, hash, storage size and conversion rules of CPulseValueFullType,
 * then the schema registration and the domain scope names. Many of the tests parse a type text and
 * compare what the getters or the written text give back, so a change in the parser shows up in
 * several of them. The table-driven tests stream the case into their messages, so a failure names
 * its row. The hash test builds its expected value with a local routine instead of asking the
 * library. The registration test needs the global type scope to hold the bindings before it runs.
 */
#include <gtest/gtest.h>
#include <plinth0/bufferstring.h>
#include <pulse_runtime_lib/pulsescope.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemasystem.h>

#include <cstring>
#include <string>

namespace
{
// The result is a std::string copy made before the local buffer goes away, so callers may keep it
// even if GetTypeName returned a pointer into that buffer.
std::string TypeName(const CPulseValueFullType& t)
{
	CBufferString out;
	return t.GetTypeName(out);
}

std::string FriendlyName(const CPulseValueFullType& t)
{
	CBufferString out;
	return t.GetFriendlyName(out);
}

// Plain MurmurHash2 written out here, so the type hash is checked against the published algorithm.
uint32 ReferenceMurmur2(const void* key, int len, uint32 seed)
{
	const uint32 m = 0x5bd1e995;
	// The length is mixed into the seed, so a key of length 0 still gives a defined hash: the seed
	// itself, run through the final mixing below.
	uint32 h = seed ^ uint32(len);
	const unsigned char* data = static_cast<const unsigned char*>(key);
	while (len >= 4)
	{
		// The four bytes are joined by hand with the lowest first, so the result depends neither
		// on the byte order of the machine nor on the alignment of the key.
		uint32 k = uint32(data[0]) | uint32(data[1]) << 8 | uint32(data[2]) << 16 | uint32(data[3]) << 24;
		k *= m;
		k ^= k >> 24;
		k *= m;
		h *= m;
		h ^= k;
		data += 4;
		len -= 4;
	}
	// One to three bytes may be left over. The cases fall through on purpose: "light_spot" has 10
	// characters, so two blocks of four are consumed and case 2 takes 't', then case 1 takes 'o'
	// and multiplies once. With nothing left over no case matches and that multiplication is
	// skipped.
	switch (len)
	{
	case 3:
		h ^= uint32(data[2]) << 16;
		[[fallthrough]];
	case 2:
		h ^= uint32(data[1]) << 8;
		[[fallthrough]];
	case 1:
		h ^= data[0];
		h *= m;
	}
	h ^= h >> 13;
	h *= m;
	h ^= h >> 15;
	return h;
}
} // namespace

TEST(PulseValueFullType, ParsesAndWritesTheTypeText)
{
	struct Case_t
	{
		const char* m_pszText;
		bool m_bOk;
		int32 m_nType;
		const char* m_pszSubType; // null: no sub-type
		const char* m_pszWritten;
	};
	// Rows worth knowing: names are case-sensitive, a sub-type is dropped for a kind that has none
	// (PVAL_INT:ignored), and just the first colon splits, so "a:b" stays whole as a sub-type. For
	// an array the rest of the text is parsed as the element type, and a missing or unknown
	// element fails the whole parse. The written text can differ from the input, as PVAL_ANY comes
	// back as PVAL_UNKNOWN.
	const Case_t cases[] = {
		{"", false, PVAL_INVALID, nullptr, "PVAL_VOID"},
		{"PVAL_VOID", true, PVAL_INVALID, nullptr, "PVAL_VOID"},
		{"PVAL_INVALID", true, PVAL_INVALID, nullptr, "PVAL_VOID"},
		{"PVAL_ANY", true, PVAL_UNKNOWN, nullptr, "PVAL_UNKNOWN"},
		{"PVAL_NOPE", false, PVAL_INVALID, nullptr, "PVAL_VOID"},
		{"pval_int", false, PVAL_INVALID, nullptr, "PVAL_VOID"},
		{"PVAL_INT", true, PVAL_INT, nullptr, "PVAL_INT"},
		{"PVAL_INT:ignored", true, PVAL_INT, nullptr, "PVAL_INT"},
		{"PVAL_EHANDLE", true, PVAL_EHANDLE, nullptr, "PVAL_EHANDLE"},
		{"PVAL_EHANDLE:light_spot", true, PVAL_EHANDLE, "light_spot", "PVAL_EHANDLE:light_spot"},
		{"PVAL_EHANDLE:", true, PVAL_EHANDLE, nullptr, "PVAL_EHANDLE"},
		{"PVAL_SCHEMA_ENUM:EMyEnum", true, PVAL_SCHEMA_ENUM, "EMyEnum", "PVAL_SCHEMA_ENUM:EMyEnum"},
		{"PVAL_TYPESAFE_INT64:a:b", true, PVAL_TYPESAFE_INT64, "a:b", "PVAL_TYPESAFE_INT64:a:b"},
		{"PVAL_ARRAY", false, PVAL_INVALID, nullptr, "PVAL_VOID"},
		{"PVAL_ARRAY:", false, PVAL_INVALID, nullptr, "PVAL_VOID"},
		{"PVAL_ARRAY:PVAL_WHAT", false, PVAL_INVALID, nullptr, "PVAL_VOID"},
		{"PVAL_ARRAY:PVAL_FLOAT", true, PVAL_ARRAY, nullptr, "PVAL_ARRAY:PVAL_FLOAT"},
		{"PVAL_ARRAY:PVAL_ARRAY:PVAL_STRING", true, PVAL_ARRAY, nullptr, "PVAL_ARRAY:PVAL_ARRAY:PVAL_STRING"},
		{"PVAL_ARRAY:PVAL_EHANDLE:prop", true, PVAL_ARRAY, nullptr, "PVAL_ARRAY:PVAL_EHANDLE:prop"},
	};
	for (const Case_t& c : cases)
	{
		CPulseValueFullType t(PVAL_STRING); // parsing replaces whatever was there
		EXPECT_EQ(t.ParseTypeName(c.m_pszText), c.m_bOk) << c.m_pszText;
		EXPECT_EQ(t.GetType(), c.m_nType) << c.m_pszText;
		if (c.m_pszSubType)
			EXPECT_STREQ(t.GetSubType().Get(), c.m_pszSubType) << c.m_pszText;
		else
			EXPECT_FALSE(t.GetSubType().IsValid()) << c.m_pszText;
		// An element type exists exactly when the type is an array, so code may test either one.
		// Failed rows must have none.
		EXPECT_EQ(t.GetElementType() != nullptr, t.GetType() == PVAL_ARRAY) << c.m_pszText;
		EXPECT_EQ(TypeName(t), c.m_pszWritten) << c.m_pszText;
	}
	// A failed array parse leaves no element chain behind.
	CPulseValueFullType t;
	// The bad name sits at the innermost level, after two array prefixes were accepted, so the
	// failure has to travel back out and clear the outermost value too.
	EXPECT_FALSE(t.ParseTypeName("PVAL_ARRAY:PVAL_ARRAY:PVAL_BAD"));
	EXPECT_EQ(t.GetElementType(), nullptr);
}

TEST(PulseValueFullType, FriendlyNames)
{
	struct Case_t
	{
		const char* m_pszText;
		const char* m_pszFriendly;
	};
	// Each array level adds "Array:" in front of its element's name. A sub-type takes the place of
	// the kind's name, so PVAL_EHANDLE:light_spot shows as light_spot alone. PVAL_CURSOR_FLOW
	// shows its enumerator name.
	const Case_t cases[] = {
		{"PVAL_FLOAT", "Float"},
		{"PVAL_VOID", "Void"},
		{"PVAL_ARRAY:PVAL_FLOAT", "Array:Float"},
		{"PVAL_ARRAY:PVAL_ARRAY:PVAL_VEC3", "Array:Array:Vector"},
		{"PVAL_EHANDLE:light_spot", "light_spot"},
		{"PVAL_EHANDLE", "Entity Handle"},
		{"PVAL_ARRAY:PVAL_EHANDLE:prop", "Array:prop"},
		{"PVAL_CURSOR_FLOW", "PVAL_CURSOR_FLOW"},
		{"PVAL_SNDEVT_GUID", "SoundEvent Instance Handle"},
	};
	for (const Case_t& c : cases)
	{
		CPulseValueFullType t;
		ASSERT_TRUE(t.ParseTypeName(c.m_pszText)) << c.m_pszText;
		EXPECT_EQ(FriendlyName(t), c.m_pszFriendly) << c.m_pszText;
	}
	// Append keeps what the buffer held.
	CBufferString out("x=");
	CPulseValueFullType(PVAL_BOOL).AppendFriendlyName(out);
	EXPECT_STREQ(out.Get(), "x=Boolean");
}

TEST(PulseValueFullType, CopiesOwnTheirElementChains)
{
	CPulseValueFullType nested;
	ASSERT_TRUE(nested.ParseTypeName("PVAL_ARRAY:PVAL_ARRAY:PVAL_EHANDLE:prop"));
	CPulseValueFullType copy(nested);
	EXPECT_EQ(copy, nested);
	// Equal by value but at different addresses: each object has its own element nodes, so
	// changing or freeing one chain cannot touch the other.
	EXPECT_NE(copy.GetElementType(), nested.GetElementType());
	EXPECT_EQ(TypeName(copy), "PVAL_ARRAY:PVAL_ARRAY:PVAL_EHANDLE:prop");

	// Assigning an array to a scalar creates the whole chain; assigning a scalar to an array frees it.
	CPulseValueFullType scalar(PVAL_INT);
	scalar = nested;
	EXPECT_EQ(scalar, nested);
	scalar = CPulseValueFullType(PVAL_FLOAT);
	EXPECT_EQ(scalar.GetElementType(), nullptr);
	EXPECT_EQ(TypeName(scalar), "PVAL_FLOAT");

	// An element of the type itself may be assigned to it.
	CPulseValueFullType self(nested);
	// The source lives inside the chain that the assignment replaces, so it must be copied out
	// before the old chain is freed. Each such assignment peels off one array level, from two
	// levels to one and then to the plain handle.
	self = *self.GetElementType();
	EXPECT_EQ(TypeName(self), "PVAL_ARRAY:PVAL_EHANDLE:prop");
	self = *self.GetElementType();
	EXPECT_EQ(TypeName(self), "PVAL_EHANDLE:prop");

	// Constructing from the bare kind gives an array with an element object already in place,
	// though of invalid type. That keeps the element pointer non-null for arrays built in code.
	CPulseValueFullType arr(PVAL_ARRAY);
	ASSERT_NE(arr.GetElementType(), nullptr);
	EXPECT_FALSE(arr.GetElementType()->IsValid());
	arr.SetElementType(nested);
	EXPECT_EQ(TypeName(arr), "PVAL_ARRAY:PVAL_ARRAY:PVAL_ARRAY:PVAL_EHANDLE:prop");
	CPulseValueFullType notArray(PVAL_INT);
	// On a type that is not an array the call has no effect and creates no element.
	notArray.SetElementType(nested);
	EXPECT_EQ(notArray.GetElementType(), nullptr);
	arr.Reset();
	EXPECT_FALSE(arr.IsValid());
	EXPECT_EQ(arr.GetElementType(), nullptr);
}

TEST(PulseValueFullType, EqualityAndHash)
{
	// The parse result is not checked here, so a mistyped text would quietly compare as the void
	// type.
	auto parse = [](const char* text) {
		CPulseValueFullType t;
		t.ParseTypeName(text);
		return t;
	};
	EXPECT_EQ(parse("PVAL_EHANDLE:a"), parse("PVAL_EHANDLE:a"));
	EXPECT_NE(parse("PVAL_EHANDLE:a"), parse("PVAL_EHANDLE:A")); // sub-types are case-sensitive
	EXPECT_NE(parse("PVAL_EHANDLE:a"), parse("PVAL_EHANDLE"));
	EXPECT_NE(parse("PVAL_ARRAY:PVAL_INT"), parse("PVAL_ARRAY:PVAL_FLOAT"));
	EXPECT_NE(parse("PVAL_ARRAY:PVAL_ARRAY:PVAL_INT"), parse("PVAL_ARRAY:PVAL_INT"));
	EXPECT_EQ(CPulseValueFullType(PVAL_VEC3), parse("PVAL_VEC3"));

	for (const char* text : {"PVAL_INT", "PVAL_EHANDLE:light_spot", "PVAL_VOID"})
	{
		const CPulseValueFullType t = parse(text);
		const int32 n = t.GetType();
		// The type goes into the hash as four bytes, lowest first. The cast to uint32 comes before
		// the shifts because PVAL_VOID is -1, which must give four 0xFF bytes.
		const uint8 bytes[4] = {uint8(n), uint8(uint32(n) >> 8), uint8(uint32(n) >> 16), uint8(uint32(n) >> 24)};
		// strlen needs a real pointer, so Get has to return a string even for types without a
		// sub-type, as PVAL_INT here.
		const char* sub = t.GetSubType().Get();
		const uint32 expected = ReferenceMurmur2(bytes, 4, 0x3501a674) ^
			ReferenceMurmur2(sub, int(std::strlen(sub)), 0x3501a674);
		EXPECT_EQ(t.Hash(), expected) << text;
	}
	const CPulseValueFullType arr = parse("PVAL_ARRAY:PVAL_FLOAT");
	const int32 n = PVAL_ARRAY;
	// Writing zeros for the upper bytes holds just as long as PVAL_ARRAY fits in one byte.
	const uint8 bytes[4] = {uint8(n), 0, 0, 0};
	// An array's hash is its own kind and sub-type hash XORed with the full hash of its element.
	EXPECT_EQ(arr.Hash(), ReferenceMurmur2(bytes, 4, 0x3501a674) ^ ReferenceMurmur2("", 0, 0x3501a674) ^
			CPulseValueFullType(PVAL_FLOAT).Hash());
	EXPECT_NE(parse("PVAL_EHANDLE:a").Hash(), parse("PVAL_EHANDLE:A").Hash());
}

TEST(PulseValueFullType, StorageSizes)
{
	struct Case_t
	{
		int32 m_nType;
		int32 m_nSize;
		int32 m_nAlignment;
	};
	// Kinds without storage and numbers outside the enum both report size 0 and alignment 1, so a
	// caller gets a usable alignment even for 77 or -5.
	const Case_t cases[] = {
		{PVAL_VOID, 0, 1}, {PVAL_BOOL, 1, 1}, {PVAL_TRANSFORM, 32, 16}, {PVAL_RESOURCE_NAME, 224, 8},
		{PVAL_SNDEVT_GUID, 20, 4}, {PVAL_COLOR_RGB, 4, 1}, {PVAL_VARIANT, 32, 16}, {PVAL_PARTICLE_EHANDLE, 8, 8},
		{PVAL_COUNT, 0, 1}, {77, 0, 1}, {-5, 0, 1},
	};
	for (const Case_t& c : cases)
	{
		// Starting at -1, which no row expects, exposes an output that was left unwritten.
		int32 size = -1, alignment = -1;
		CPulseValueFullType(c.m_nType).GetStorageSize(&size, &alignment);
		EXPECT_EQ(size, c.m_nSize) << c.m_nType;
		EXPECT_EQ(alignment, c.m_nAlignment) << c.m_nType;
	}
}

TEST(PulseValueFullType, CompatibilityWithoutHostHooks)
{
	auto parse = [](const char* text) {
		CPulseValueFullType t;
		t.ParseTypeName(text);
		return t;
	};
	// Compatibility looks through the array at the element types, and an unknown element on the
	// target side accepts an int. It is stricter than CanConvertTo: int to float is refused here
	// but allowed there.
	EXPECT_TRUE(parse("PVAL_ARRAY:PVAL_INT").IsCompatibleWith(parse("PVAL_ARRAY:PVAL_ANY")));
	EXPECT_FALSE(parse("PVAL_ARRAY:PVAL_INT").IsCompatibleWith(parse("PVAL_ARRAY:PVAL_FLOAT")));
	EXPECT_FALSE(parse("PVAL_INT").IsCompatibleWith(parse("PVAL_FLOAT")));
	EXPECT_FALSE(parse("PVAL_EHANDLE:a").IsCompatibleWith(parse("PVAL_EHANDLE:b")));
	// A target without sub-type takes any value of its kind; another sub-type needs the host.
	EXPECT_TRUE(parse("PVAL_EHANDLE:a").IsValueCompatibleWith(nullptr, parse("PVAL_EHANDLE")));
	EXPECT_FALSE(parse("PVAL_EHANDLE:a").IsValueCompatibleWith(nullptr, parse("PVAL_EHANDLE:b")));

	CPulseValueFullType out(PVAL_BOOL);
	parse("PVAL_EHANDLE:a").GetRuntimeType(out, nullptr);
	EXPECT_EQ(TypeName(out), "PVAL_EHANDLE:a");
	// out still holds the handle type from the call before, so an invalid result shows that a kind
	// without a runtime form clears the output instead of leaving it alone.
	parse("PVAL_CURSOR_FLOW").GetRuntimeType(out, nullptr);
	EXPECT_FALSE(out.IsValid());
	CPulseValueFullType(PVAL_COUNT).GetRuntimeType(out, nullptr);
	EXPECT_FALSE(out.IsValid());
	parse("PVAL_ARRAY:PVAL_INT").GetRuntimeType(out, nullptr);
	EXPECT_EQ(TypeName(out), "PVAL_ARRAY:PVAL_INT");
}

TEST(PulseValueType, RegisteredAsSchemaEnum)
{
	const SchemaEnumBinding* e = SchemaSystem()->GlobalTypeScope()->FindDeclaredEnum("PulseValueType_t");
	ASSERT_NE(e, nullptr);
	// The count follows PVAL_COUNT, so a kind added to the enum has to be added to the schema
	// binding as well.
	EXPECT_EQ(e->m_nEnumeratorCount, PVAL_COUNT + 2);
	const SchemaEnumeratorInfoData_t* f = e->FindEnumeratorByName("PVAL_FLOAT");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->m_nValue, 2);
	// Metadata values are untyped pointers. The cast is right for this key because its value is a
	// C string; another key may hold something else.
	EXPECT_STREQ(static_cast<const char*>(FindSchemaMetadata({f->m_nMetadataCount, f->m_pMetadata},
					 "MPropertyFriendlyName")),
		"Float");
	const SchemaEnumeratorInfoData_t* v = e->FindEnumeratorByName("PVAL_VARIANT");
	ASSERT_NE(v, nullptr);
	EXPECT_TRUE(HasSchemaMetadata({v->m_nMetadataCount, v->m_pMetadata}, "MPropertySuppressEnumerator"));
	EXPECT_EQ(e->FindEnumeratorByValue(-1), e->FindEnumeratorByName("PVAL_VOID"));

	const CSchemaType* full = SchemaSystem()->GlobalTypeScope()->FindAtomicType("CPulseValueFullType");
	ASSERT_NE(full, nullptr);
	// Ties the size in the schema to the C++ class, so a new member that changes one must be
	// reflected in the other.
	EXPECT_EQ(full->GetSize(), int32(sizeof(CPulseValueFullType)));
}

TEST(PulseDomainScope, NamesBothWays)
{
	struct Case_t
	{
		const char* m_pszName;
		int32 m_nScope;
	};
	// Names match without regard to case but must be complete: "server" without its extension is
	// unknown. A null name is allowed and is unknown too.
	const Case_t cases[] = {
		{"pulse_system.dll", 0}, {"SERVER.DLL", 1}, {"client.dll", 2}, {"resourcecompiler.dll", 3},
		{"[test]", 4}, {"[Test]", 4}, {"[unknown]", 5}, {"server", 5}, {"", 5}, {nullptr, 5},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(ParseDomainScope(c.m_pszName), c.m_nScope) << (c.m_pszName ? c.m_pszName : "(null)");
	EXPECT_STREQ(GetDomainScopeName(1), "server.dll");
	EXPECT_STREQ(GetDomainScopeName(4), "[test]");
	EXPECT_STREQ(GetDomainScopeName(5), "[unknown]");
	// Numbers outside 0 to 5 are mapped to the unknown name on either side of the range.
	EXPECT_STREQ(GetDomainScopeName(-1), "[unknown]");
	EXPECT_STREQ(GetDomainScopeName(6), "[unknown]");
	EXPECT_EQ(GetCurrentDomainScope(), 5); // no host hook object in this program
}

TEST(PulseValueFullType, NestingIsBoundedEverywhere)
{
	// Builds the text for a given depth: nested(2, "PVAL_INT") gives
	// PVAL_ARRAY:PVAL_ARRAY:PVAL_INT.
	const auto nested = [](int levels, const char* leaf) {
		std::string text;
		for (int i = 0; i < levels; ++i)
			text += "PVAL_ARRAY:";
		return text + leaf;
	};
	CPulseValueFullType deepest;
	ASSERT_TRUE(deepest.ParseTypeName(nested(64, "PVAL_INT").c_str()));
	// Depth counts the array levels and not the leaf, so 64 prefixes give 64 and a plain type
	// gives 0.
	EXPECT_EQ(deepest.GetNestingDepth(), 64);
	EXPECT_EQ(TypeName(deepest), nested(64, "PVAL_INT"));

	// One level more is refused, and so is a text far beyond (which once recursed once per level).
	CPulseValueFullType tooDeep(PVAL_FLOAT);
	EXPECT_FALSE(tooDeep.ParseTypeName(nested(65, "PVAL_INT").c_str()));
	EXPECT_FALSE(tooDeep.IsValid());
	EXPECT_EQ(tooDeep.GetNestingDepth(), 0);
	EXPECT_FALSE(tooDeep.ParseTypeName(nested(200000, "PVAL_INT").c_str()));

	// A chain built in code past the parse limit still copies, compares, hashes and frees level by level.
	CPulseValueFullType built(PVAL_INT);
	// Each round wraps the chain in one more array, so after 2001 rounds the depth is 2001. The
	// limit of 64 applies to parsing and not to SetElementType, so copying and comparing must cope
	// with longer chains.
	for (int i = 0; i < 2001; ++i)
	{
		CPulseValueFullType outer(PVAL_ARRAY);
		outer.SetElementType(built);
		built = outer;
	}
	CPulseValueFullType copy(built);
	EXPECT_EQ(copy, built);
	EXPECT_EQ(copy.Hash(), built.Hash());
	EXPECT_EQ(copy.GetNestingDepth(), 2001);
}

TEST(PulseValueFullType, ConversionPossible)
{
	CPulseValueFullType intArray, unknownArray, floatArray;
	ASSERT_TRUE(intArray.ParseTypeName("PVAL_ARRAY:PVAL_INT"));
	ASSERT_TRUE(unknownArray.ParseTypeName("PVAL_ARRAY:PVAL_ANY"));
	ASSERT_TRUE(floatArray.ParseTypeName("PVAL_ARRAY:PVAL_FLOAT"));
	struct Case_t
	{
		CPulseValueFullType m_From;
		CPulseValueFullType m_To;
		bool m_bExpected;
	};
	// Conversion has a direction and is looser than compatibility. An array converts if its
	// element does, and an array may become a string. A handle's sub-type may be dropped, door to
	// any handle, but not swapped, door to prop.
	const Case_t cases[] = {
		{CPulseValueFullType(PVAL_INT), CPulseValueFullType(PVAL_FLOAT), true},
		{CPulseValueFullType(PVAL_INT), CPulseValueFullType(PVAL_INT), true},	  // same type, same sub-type
		{CPulseValueFullType(PVAL_VEC3), CPulseValueFullType(PVAL_INT), false},
		{CPulseValueFullType(PVAL_VEC3), CPulseValueFullType(PVAL_UNKNOWN), true}, // either side unknown
		{intArray, unknownArray, true},
		{intArray, floatArray, true},	// the elements convert
		{floatArray, CPulseValueFullType(PVAL_STRING), true},
		{CPulseValueFullType(PVAL_EHANDLE, "door"), CPulseValueFullType(PVAL_EHANDLE, "prop"), false},
		{CPulseValueFullType(PVAL_EHANDLE, "door"), CPulseValueFullType(PVAL_EHANDLE), true},
		{CPulseValueFullType(PVAL_ENTITY_NAME), CPulseValueFullType(PVAL_VARIANT), true},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(c.m_From.CanConvertTo(c.m_To), c.m_bExpected) << TypeName(c.m_From) << " -> " << TypeName(c.m_To);
}
