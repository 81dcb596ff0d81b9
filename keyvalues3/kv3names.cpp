// Name tables of basic types and subtypes, default subtypes and member tokens.
#include <keyvalues3/kv3types.h>

#include <plinth0/murmurhash.h>
#include <plinth0/utlstringtoken.h>

#include <cstring>

// Indexed directly by the basic type value, so the order of the names must follow the enum.
static const char* const s_BasicTypeNames[KV3_TYPE_COUNT] = {
	"invalid", "null", "bool", "int", "uint", "double", "string", "binary_blob", "array", "table"};

// The position of a name is its subtype value, and KV3SubTypeFromString walks the same table. A
// name left out would shift the later ones and leave a null pointer at the end, which that search
// would read through.
static const char* const s_SubTypeNames[KV3_SUBTYPE_COUNT] = {"invalid", "resource", "resource_name", "lumira",
	"soundevent", "subclass", "entity_name", "localize", "unspecified", "null", "binary_blob", "array", "table", "bool8",
	"char8", "uchar32", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "float32", "float64",
	"string", "pointer", "color32", "vector", "vector2d", "vector4d", "rotation_vector", "quaternion", "qangle",
	"matrix3x4", "transform", "string_token", "ehandle"};

static const KV3SubType_t s_DefaultSubTypes[KV3_TYPE_COUNT] = {KV3_SUBTYPE_INVALID, KV3_SUBTYPE_NULL,
	KV3_SUBTYPE_BOOL8, KV3_SUBTYPE_INT64, KV3_SUBTYPE_UINT64, KV3_SUBTYPE_FLOAT64, KV3_SUBTYPE_STRING,
	KV3_SUBTYPE_BINARY_BLOB, KV3_SUBTYPE_ARRAY, KV3_SUBTYPE_TABLE};

// Type 0 and values out of range give KV3_SUBTYPE_NULL, so the first table entry is not reached
// from here.
KV3SubType_t KV3DefaultSubType(int basicType)
{
	if (basicType <= 0 || basicType >= KV3_TYPE_COUNT)
		return KV3_SUBTYPE_NULL;
	return s_DefaultSubTypes[basicType];
}

const char* KV3BasicTypeToString(int basicType)
{
	return (basicType >= 0 && basicType < KV3_TYPE_COUNT) ? s_BasicTypeNames[basicType] : "<unknown>";
}

const char* KV3SubTypeToString(int subType)
{
	return (subType >= 0 && subType < KV3_SUBTYPE_COUNT) ? s_SubTypeNames[subType] : "<unknown>";
}

// Folds only A to Z: 'Q' (0x51) becomes 0x71, while bytes from 0x80 up must match exactly. "int"
// against "int8" stops at 0 versus '8', so neither text is read past its end.
static bool EqualsAsciiCaseBlind(const char* a, const char* b)
{
	for (;; ++a, ++b)
	{
		unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
		if (ca >= 'A' && ca <= 'Z')
			ca += 0x20;
		if (cb >= 'A' && cb <= 'Z')
			cb += 0x20;
		if (ca != cb)
			return false;
		if (ca == 0)
			return true;
	}
}

KV3SubType_t KV3SubTypeFromString(const char* text)
{
	if (!text || !*text)
		return KV3_SUBTYPE_INVALID;
	for (int i = 0; i < KV3_SUBTYPE_COUNT; ++i)
	{
		if (EqualsAsciiCaseBlind(text, s_SubTypeNames[i]))
			return KV3SubType_t(i);
	}
	return KV3_SUBTYPE_INVALID;
}

// Names that differ only in ASCII case give the same token; a null or empty name gives 0.
uint32 KV3MemberToken(const char* text)
{
	if (!text || !*text)
		return 0;
	// The folding form works on the bytes directly: no copy of the name is needed.
	return MurmurHash2LowerCaseConst(text, int(std::strlen(text)), STRINGTOKEN_MURMURHASH_SEED);
}
