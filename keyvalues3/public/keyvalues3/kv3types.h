// Basic types, subtypes, type bytes and member names of KeyValues3 values.
#pragma once

#include <plinth0/platform.h>

enum KV3BasicType_t : uint8
{
	KV3_TYPE_INVALID = 0,
	KV3_TYPE_NULL = 1,
	KV3_TYPE_BOOL = 2,
	KV3_TYPE_INT = 3,
	KV3_TYPE_UINT = 4,
	KV3_TYPE_DOUBLE = 5,
	KV3_TYPE_STRING = 6,
	KV3_TYPE_BINARY_BLOB = 7,
	KV3_TYPE_ARRAY = 8,
	KV3_TYPE_TABLE = 9,
	KV3_TYPE_COUNT = 10,
};

enum KV3SubType_t : uint8
{
	KV3_SUBTYPE_INVALID = 0,
	KV3_SUBTYPE_RESOURCE = 1,
	KV3_SUBTYPE_RESOURCE_NAME = 2,
	KV3_SUBTYPE_LUMIRA = 3,
	KV3_SUBTYPE_SOUNDEVENT = 4,
	KV3_SUBTYPE_SUBCLASS = 5,
	KV3_SUBTYPE_ENTITY_NAME = 6,
	KV3_SUBTYPE_LOCALIZE = 7,
	KV3_SUBTYPE_UNSPECIFIED = 8,
	KV3_SUBTYPE_NULL = 9,
	KV3_SUBTYPE_BINARY_BLOB = 10,
	KV3_SUBTYPE_ARRAY = 11,
	KV3_SUBTYPE_TABLE = 12,
	KV3_SUBTYPE_BOOL8 = 13,
	KV3_SUBTYPE_CHAR8 = 14,
	KV3_SUBTYPE_UCHAR32 = 15,
	KV3_SUBTYPE_INT8 = 16,
	KV3_SUBTYPE_UINT8 = 17,
	KV3_SUBTYPE_INT16 = 18,
	KV3_SUBTYPE_UINT16 = 19,
	KV3_SUBTYPE_INT32 = 20,
	KV3_SUBTYPE_UINT32 = 21,
	KV3_SUBTYPE_INT64 = 22,
	KV3_SUBTYPE_UINT64 = 23,
	KV3_SUBTYPE_FLOAT32 = 24,
	KV3_SUBTYPE_FLOAT64 = 25,
	KV3_SUBTYPE_STRING = 26,
	KV3_SUBTYPE_POINTER = 27,
	KV3_SUBTYPE_COLOR32 = 28,
	KV3_SUBTYPE_VECTOR = 29,
	KV3_SUBTYPE_VECTOR2D = 30,
	KV3_SUBTYPE_VECTOR4D = 31,
	KV3_SUBTYPE_ROTATION_VECTOR = 32,
	KV3_SUBTYPE_QUATERNION = 33,
	KV3_SUBTYPE_QANGLE = 34,
	KV3_SUBTYPE_MATRIX3X4 = 35,
	KV3_SUBTYPE_TRANSFORM = 36,
	KV3_SUBTYPE_STRING_TOKEN = 37,
	KV3_SUBTYPE_EHANDLE = 38,
	KV3_SUBTYPE_COUNT = 39,
};

// The type byte: basic type in the low four bits, storage kind in the high four.
enum KV3TypeByte_t : uint8
{
	KV3_TB_INVALID = 0x00,
	KV3_TB_NULL = 0x01,
	KV3_TB_BOOL = 0x02,
	KV3_TB_INT = 0x03,
	KV3_TB_UINT = 0x04,
	KV3_TB_DOUBLE = 0x05,
	KV3_TB_STRING_HEAP = 0x06,
	KV3_TB_STRING_INLINE = 0x16,
	KV3_TB_STRING_EXTERNAL = 0x26,
	KV3_TB_STRING_SYMBOL = 0xA6,
	KV3_TB_BLOB = 0x07,
	KV3_TB_BLOB_EXTERNAL = 0x37,
	KV3_TB_ARRAY = 0x08,
	KV3_TB_ARRAY_FLOAT32 = 0x48,
	KV3_TB_ARRAY_FLOAT64 = 0x58,
	KV3_TB_ARRAY_INT16 = 0x68,
	KV3_TB_ARRAY_INT32 = 0x78,
	KV3_TB_ARRAY_UINT8_INLINE = 0x88,
	KV3_TB_ARRAY_INT16_INLINE = 0x98,
	KV3_TB_TABLE = 0x09,
};

inline bool KV3IsTypedArrayByte(uint8 typeByte)
{
	return (typeByte & 0x0F) == KV3_TYPE_ARRAY && typeByte != KV3_TB_ARRAY;
}

// Default subtype of each basic type (subtype "unspecified" resolves to it); 9 for type 0 and unknown types.
KV3SubType_t KV3DefaultSubType(int basicType);

// Names: "<unknown>" past the tables.
const char* KV3BasicTypeToString(int basicType);
const char* KV3SubTypeToString(int subType);
// Case-blind search of the subtype names in number order; 0 when nothing matches.
KV3SubType_t KV3SubTypeFromString(const char* text);

// Token of a member name: the case-blind string token (0 for an empty or absent text).
uint32 KV3MemberToken(const char* text);

// A member name as every table operation takes it. Members are told apart by token alone.
struct KV3MemberName_t
{
	uint32 m_nToken = 0;
	int32 m_nSymbol = -1;
	const char* m_pszText = "";

	KV3MemberName_t() = default;
	KV3MemberName_t(const char* text) : m_nToken(KV3MemberToken(text)), m_pszText(text ? text : "") {}
	KV3MemberName_t(uint32 token, int32 symbol, const char* text)
		: m_nToken(token), m_nSymbol(symbol), m_pszText(text ? text : "")
	{
	}
};
