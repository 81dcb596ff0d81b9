// CVariant: the 16-byte value of an entity output or a queued I/O event (value or pointer, field type, flags).
#pragma once

#include <plinth0/platform.h>

class CBufferString;

// Field type numbers of variants (also the numbering of save-description field types).
enum VariantFieldType_t : uint8
{
	VFIELD_VOID = 0,
	VFIELD_FLOAT = 1,
	VFIELD_STRING = 2, // string_t: an interned text
	VFIELD_VECTOR = 3,
	VFIELD_QUATERNION = 4,
	VFIELD_INTEGER = 5,
	VFIELD_BOOLEAN = 6,
	VFIELD_CHARACTER = 8,
	VFIELD_COLOR32 = 9,
	VFIELD_EHANDLE = 13,
	VFIELD_POSITION_VECTOR = 14, // vectorws
	VFIELD_VECTOR2D = 25,
	VFIELD_INTEGER64 = 26,
	VFIELD_VECTOR4D = 27,
	VFIELD_RESOURCE = 28,
	VFIELD_CSTRING = 30,
	VFIELD_HSCRIPT = 31,
	VFIELD_VARIANT = 32,
	VFIELD_UINT64 = 33,
	VFIELD_FLOAT64 = 34,
	VFIELD_UINT32 = 37,
	VFIELD_UTLSTRINGTOKEN = 38,
	VFIELD_QANGLE = 39,
	VFIELD_HSCRIPT_LIGHTBINDING = 48,
	VFIELD_JS_VALUE = 49,
	VFIELD_JS_OBJECT = 50,
	VFIELD_JS_ARRAY = 51,
	VFIELD_JS_RAW_ARGS = 52,
	VFIELD_GLOBALSYMBOL = 79,
};

// "unknown_variant_type" for numbers outside the table.
const char* VariantFieldTypeName(int32 type);

class CVariant
{
public:
	enum : uint16
	{
		FLAG_OWNS_BLOCK = 0x1, // the pointer is a heap block the variant frees
	};

	CVariant() = default;
	~CVariant() { Free(); }
	CVariant(const CVariant& other) { other.CopyTo(*this); }
	CVariant& operator=(const CVariant& other)
	{
		if (this != &other)
			other.CopyTo(*this);
		return *this;
	}

	VariantFieldType_t GetType() const { return VariantFieldType_t(m_nType); }
	uint16 GetFlags() const { return m_nFlags; }
	// Frees an owned block and becomes void.
	void Reset();
	void SetBool(bool value);
	void SetInt(int32 value);
	void SetFloat(float value);
	void SetInt64(int64 value);
	void SetUInt64(uint64 value);
	void SetFloat64(double value);
	void SetEHandle(uint32 handle);
	void SetColor(uint8 r, uint8 g, uint8 b, uint8 a);
	// An interned text, not owned (string_t or globalsymbol).
	void SetInternedString(const char* text, VariantFieldType_t type = VFIELD_STRING);
	// An owned copy of the text; null stays null.
	void SetCString(const char* text);
	// Owned copies of n floats (vector, vectorws, qangle 3; vector2d 2; quaternion, vector4d 4).
	void SetFloats(VariantFieldType_t type, const float* values);
	// A raw value of the given type with the 8 value bytes zero (what restore leaves for the simple types).
	void SetRaw(VariantFieldType_t type, uint64 bits);

	bool GetBool() const { return m_bool; }
	int32 GetInt() const { return m_int; }
	float GetFloat() const { return m_float; }
	uint32 GetEHandle() const { return m_hEntity; }
	const char* GetText() const { return m_pszString; }
	const float* GetFloats() const { return m_pVector; }
	uint64 GetRawBits() const { return m_uint64; }
	void* GetValueAddress() { return &m_uint64; }

	// Text form; false (empty text) when the type has none.
	bool ToString(CBufferString& out) const;
	// Three floats; out stays as it was for types with no vector reading.
	void ToVector(float out[3]) const;
	// Frees the destination's block, then copies the value, duplicating owned blocks.
	void CopyTo(CVariant& destination) const;

private:
	void Free();
	void SetOwnedBlock(VariantFieldType_t type, const void* bytes, int32 size);

	union
	{
		bool m_bool;
		int32 m_int;
		float m_float;
		uint32 m_hEntity;
		uint32 m_uint;
		int64 m_int64;
		uint64 m_uint64 = 0;
		double m_float64;
		char m_char;
		uint8 m_color[4];
		const char* m_pszString;
		float* m_pVector;
		void* m_pBlock;
	};
	uint8 m_nType = VFIELD_VOID;
	uint16 m_nFlags = 0;
};
static_assert(sizeof(CVariant) == 16);
