/*
 * Implements a tagged value: a type number, storage shared by every kind of payload, and a flag
 * telling whether that storage points to memory this object must free. Setters release the old
 * block, then write through SetRaw or SetOwnedBlock. Vectors, quaternions and C strings live in an
 * owned malloc block, scalars sit in the storage itself, and interned strings are borrowed
 * pointers. The conversions pick the view of the storage to read by type number.
 */
#include <gamedata/variant.h>

#include <plinth0/bufferstring.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_parse.h>

#include <cstdlib>
#include <cstring>

namespace
{
struct VariantTypeName_t
{
	int32 m_nType;
	const char* m_pszName;
};
constexpr VariantTypeName_t kVariantTypeNames[] = {
	{0, "void"}, {1, "float"}, {2, "string_t"}, {3, "vector"}, {4, "quaternion"}, {5, "integer"},
	{6, "boolean"}, {8, "character"}, {9, "color"}, {13, "ehandle"}, {14, "vectorws"}, {25, "vector2d"},
	{26, "int64"}, {27, "vector4d"}, {28, "resourcehandle"}, {30, "cstring"}, {31, "hscript"}, {32, "variant"},
	{33, "uint64"}, {34, "float64"}, {37, "unsigned"}, {38, "utlstringtoken"}, {39, "qangle"},
	{48, "hscript_lightbinding"}, {49, "js_value"}, {50, "js_object"}, {51, "js_array"}, {52, "js_raw_args"},
	{79, "globalsymbol"},
};

struct Float3_t
{
	float m_v[3];
};

void ParseVector(const char* text, float out[3])
{
	out[0] = out[1] = out[2] = 0.0f;
	if (!text || !*text)
		return;
	const Float3_t v = Z_StringToVector(text, Float3_t{{0.0f, 0.0f, 0.0f}});
	std::memcpy(out, v.m_v, sizeof(v.m_v));
}
} // namespace

// The numbers have gaps (7 is absent), so this searches instead of indexing. The fallback text
// keeps the result non-null, which the %s in the warnings relies on.
const char* VariantFieldTypeName(int32 type)
{
	for (const VariantTypeName_t& t : kVariantTypeNames)
		if (t.m_nType == type)
			return t.m_pszName;
	return "unknown_variant_type";
}

// Clears the ownership flag but leaves the type and the old pointer, so a caller that goes on
// using the object must overwrite the storage next.
void CVariant::Free()
{
	if ((m_nFlags & FLAG_OWNS_BLOCK) && m_pBlock)
		std::free(m_pBlock);
	m_nFlags &= uint16(~FLAG_OWNS_BLOCK);
}

void CVariant::Reset()
{
	Free();
	m_uint64 = 0;
	m_nType = VFIELD_VOID;
}

// Narrow setters pass 0 here and then write their own member, so the unused bytes are zero when
// CopyTo copies all 64 bits.
void CVariant::SetRaw(VariantFieldType_t type, uint64 bits)
{
	Free();
	m_uint64 = bits;
	m_nType = type;
}

void CVariant::SetBool(bool value)
{
	SetRaw(VFIELD_BOOLEAN, 0);
	m_bool = value;
}

void CVariant::SetInt(int32 value)
{
	SetRaw(VFIELD_INTEGER, 0);
	m_int = value;
}

void CVariant::SetFloat(float value)
{
	SetRaw(VFIELD_FLOAT, 0);
	m_float = value;
}

void CVariant::SetInt64(int64 value)
{
	SetRaw(VFIELD_INTEGER64, uint64(value));
}

void CVariant::SetUInt64(uint64 value)
{
	SetRaw(VFIELD_UINT64, value);
}

void CVariant::SetFloat64(double value)
{
	SetRaw(VFIELD_FLOAT64, 0);
	m_float64 = value;
}

void CVariant::SetEHandle(uint32 handle)
{
	SetRaw(VFIELD_EHANDLE, 0);
	m_hEntity = handle;
}

void CVariant::SetColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	SetRaw(VFIELD_COLOR32, 0);
	m_color[0] = r;
	m_color[1] = g;
	m_color[2] = b;
	m_color[3] = a;
}

// Keeps the pointer without copying, so the text must outlive this variant.
void CVariant::SetInternedString(const char* text, VariantFieldType_t type)
{
	SetRaw(type, 0);
	m_pszString = text;
}

// The bytes are copied only after the old block is freed, so they must not lie inside that block.
void CVariant::SetOwnedBlock(VariantFieldType_t type, const void* bytes, int32 size)
{
	Free();
	m_nType = type;
	m_pBlock = std::malloc(std::size_t(size));
	std::memcpy(m_pBlock, bytes, std::size_t(size));
	m_nFlags |= FLAG_OWNS_BLOCK;
}

void CVariant::SetCString(const char* text)
{
	if (!text)
	{
		SetRaw(VFIELD_CSTRING, 0);
		return;
	}
	// The extra byte holds the terminator: "abc" takes 4 bytes.
	SetOwnedBlock(VFIELD_CSTRING, text, int32(std::strlen(text) + 1));
}

// The type fixes how many floats are read: VFIELD_QANGLE reads 3 and stores 12 bytes. An
// unsupported type returns before anything changes.
void CVariant::SetFloats(VariantFieldType_t type, const float* values)
{
	int32 n = 0;
	switch (type)
	{
	case VFIELD_VECTOR:
	case VFIELD_POSITION_VECTOR:
	case VFIELD_QANGLE:
		n = 3;
		break;
	case VFIELD_VECTOR2D:
		n = 2;
		break;
	case VFIELD_QUATERNION:
	case VFIELD_VECTOR4D:
		n = 4;
		break;
	default:
		return;
	}
	SetOwnedBlock(type, values, n * int32(sizeof(float)));
}

// Vector, quaternion and C string payloads are duplicated, so each variant frees its own block.
// The default case copies the raw bits, so an interned string is shared.
void CVariant::CopyTo(CVariant& destination) const
{
	// On a self-copy, the Free below would destroy the block about to be read.
	if (&destination == this)
		return;
	destination.Free();
	switch (m_nType)
	{
	case VFIELD_VECTOR:
	case VFIELD_POSITION_VECTOR:
		// A world-space vector copies as a plain vector.
		if (m_pVector)
			destination.SetOwnedBlock(VFIELD_VECTOR, m_pVector, 12);
		else
			destination.SetRaw(VFIELD_VECTOR, 0);
		return;
	case VFIELD_VECTOR2D:
	case VFIELD_QUATERNION:
	case VFIELD_VECTOR4D:
	case VFIELD_QANGLE:
	{
		const int32 size = m_nType == VFIELD_VECTOR2D ? 8 : m_nType == VFIELD_QANGLE ? 12 : 16;
		if (m_pVector)
			destination.SetOwnedBlock(VariantFieldType_t(m_nType), m_pVector, size);
		else
			destination.SetRaw(VariantFieldType_t(m_nType), 0);
		return;
	}
	case VFIELD_CSTRING:
		destination.SetCString(m_pszString);
		return;
	default:
		destination.m_uint64 = m_uint64;
		destination.m_nType = m_nType;
		return;
	}
}

// A null vector returns true with empty text, and a null string gives "(null)". False means void
// or a type without a conversion, and out is then empty. %g keeps six significant digits, so
// 1234567 becomes "1.23457e+06".
bool CVariant::ToString(CBufferString& out) const
{
	out.Clear();
	const float* f = m_pVector;
	switch (m_nType)
	{
	case VFIELD_VOID:
		return false;
	case VFIELD_FLOAT:
		out.Format("%g", double(m_float));
		return true;
	case VFIELD_FLOAT64:
		out.Format("%g", m_float64);
		return true;
	case VFIELD_STRING:
	case VFIELD_CSTRING:
	case VFIELD_GLOBALSYMBOL:
		out.Set(m_pszString ? m_pszString : "(null)");
		return true;
	case VFIELD_VECTOR:
	case VFIELD_POSITION_VECTOR:
	case VFIELD_QANGLE:
		if (f)
			out.Format("%g %g %g", double(f[0]), double(f[1]), double(f[2]));
		return true;
	case VFIELD_QUATERNION:
	case VFIELD_VECTOR4D:
		if (f)
			out.Format("%g %g %g %g", double(f[0]), double(f[1]), double(f[2]), double(f[3]));
		return true;
	case VFIELD_INTEGER:
		out.Format("%d", m_int);
		return true;
	case VFIELD_BOOLEAN:
		out.Set(m_bool ? "true" : "false");
		return true;
	case VFIELD_CHARACTER:
		out.Format("%c", m_char);
		return true;
	case VFIELD_COLOR32:
		out.Format("%d %d %d %d", m_color[0], m_color[1], m_color[2], m_color[3]);
		return true;
	case VFIELD_EHANDLE:
	case VFIELD_UINT32:
	case VFIELD_UTLSTRINGTOKEN:
		// SetEHandle writes m_hEntity; the same storage is read here through m_uint.
		out.Format("%u", m_uint);
		return true;
	case VFIELD_VECTOR2D:
		if (f)
			out.Format("%g %g", double(f[0]), double(f[1]));
		return true;
	case VFIELD_INTEGER64:
		out.Format("%lld", static_cast<long long>(m_int64));
		return true;
	case VFIELD_UINT64:
		out.Format("%llu", static_cast<unsigned long long>(m_uint64));
		return true;
	default:
		Warning("No conversion from %s to string at the moment!\n", VariantFieldTypeName(m_nType));
		return false;
	}
}

void CVariant::ToVector(float out[3]) const
{
	switch (m_nType)
	{
	case VFIELD_STRING:
	case VFIELD_GLOBALSYMBOL:
	case VFIELD_CSTRING:
		ParseVector(m_pszString, out);
		return;
	case VFIELD_VECTOR:
	case VFIELD_QANGLE:
	case VFIELD_POSITION_VECTOR:
		if (m_pVector)
			std::memcpy(out, m_pVector, 12);
		else
			out[0] = out[1] = out[2] = 0.0f;
		return;
	case VFIELD_VOID:
		out[0] = out[1] = out[2] = 0.0f;
		return;
	// Numbers, quaternions, and 2D and 4D vectors end here, with out left unchanged.
	default:
		Warning("No free conversion of %s variant to Vector right now\n", VariantFieldTypeName(m_nType));
		return;
	}
}
