// The fifteen value types a console variable can have: sizes, text forms, comparison, clamping, parsing, and the
// placeholder record a handle points at before its variable is registered.
#pragma once

#include <plinth0/color.h>
#include <plinth0/platform.h>

class CBufferString;
struct ConVarData;

enum EConVarType : int16
{
	EConVarType_Invalid = -1,
	EConVarType_Bool = 0,
	EConVarType_Int16,
	EConVarType_UInt16,
	EConVarType_Int32,
	EConVarType_UInt32,
	EConVarType_Int64,
	EConVarType_UInt64,
	EConVarType_Float32,
	EConVarType_Float64,
	EConVarType_String,
	EConVarType_Color,
	EConVarType_Vector2,
	EConVarType_Vector3,
	EConVarType_Vector4,
	EConVarType_Qangle,
	EConVarType_MAX
};

// One value in its in-memory form; the largest type is 16 bytes. A string value is a CUtlString (one pointer).
union CVValue_t
{
	bool m_bValue;
	int16 m_i16Value;
	uint16 m_u16Value;
	int32 m_i32Value;
	uint32 m_u32Value;
	int64 m_i64Value;
	uint64 m_u64Value;
	float32 m_flValue;
	float64 m_dbValue;
	const char* m_pszString; // the text pointer of the CUtlString held here
	uint8 m_Color[4];
	float32 m_vValue[4];
	uint8 m_Bytes[16];
};
static_assert(sizeof(CVValue_t) == 16);

struct ConVarTypeInfo_t
{
	const char* m_pszName;
	int m_nSize;
	bool m_bScalar;
	const char* m_pszDefaultText;

	void (*m_pfnConstruct)(void* value);
	void (*m_pfnCopy)(void* dst, const void* src);
	void (*m_pfnDestroy)(void* value);
	// Appends the text form to out.
	void (*m_pfnFormat)(const void* value, CBufferString& out);
	bool (*m_pfnEqual)(const void* a, const void* b);
	// min and max may be null; bool and string never clamp.
	void (*m_pfnClamp)(void* value, const void* minValue, const void* maxValue);
	// Writes into an already constructed value; false (value unchanged) when the text does not parse.
	bool (*m_pfnParse)(const char* text, void* value);

	ConVarData* m_pPlaceholder;
};

// Null for a type outside 0..EConVarType_MAX-1.
PLINTH0_API const ConVarTypeInfo_t* GetConVarTypeInfo(int type);
// The placeholder of a type, the untyped one for -1 (and for any unknown type).
PLINTH0_API ConVarData* GetConVarPlaceholder(int type);
