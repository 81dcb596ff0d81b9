// Short text forms of values for messages, editors and string conversions.
#include <keyvalues3/keyvalues3.h>

#include "kv3internal.h"

#include <plinth0/bufferstring.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/utlstring.h>

#include <cstring>

// Gives values a short, lossy text form for display, with separate conversions for booleans,
// numbers and number lists. ToString does the main work: scalars and typed arrays of up to four
// elements become text, anything else a placeholder. The CUtlString variants of it and of the list
// functions run through a local buffer, which they first fill with the old text when appending.
// Both list functions share NumberListText and differ only in how they print an element.
static void AppendTypedElements(const KeyValues3* value, CBufferString& out)
{
	const uint8 typeByte = value->GetTypeByte();
	const uint8* data = static_cast<const uint8*>(value->GetTypedArrayData());
	for (int i = 0; i < value->GetTypedCount(); ++i)
	{
		if (i > 0)
			out.Append(" ");
		switch (typeByte)
		{
		case KV3_TB_ARRAY_FLOAT32:
		{
			float32 f;
			std::memcpy(&f, data + 4 * i, 4);
			out.AppendFormat("%g", double(f));
			break;
		}
		case KV3_TB_ARRAY_FLOAT64:
		{
			float64 d;
			std::memcpy(&d, data + 8 * i, 8);
			out.AppendFormat("%g", d);
			break;
		}
		case KV3_TB_ARRAY_INT16:
		case KV3_TB_ARRAY_INT16_INLINE:
		{
			int16 s;
			std::memcpy(&s, data + 2 * i, 2);
			out.AppendFormat("%d", int(s));
			break;
		}
		case KV3_TB_ARRAY_INT32:
		{
			int32 v;
			std::memcpy(&v, data + 4 * i, 4);
			out.AppendFormat("%d", v);
			break;
		}
		default:
			out.AppendFormat("%u", unsigned(data[i]));
			break;
		}
	}
}

const char* KeyValues3::ToString(CBufferString& out, uint32 flags) const
{
	const bool append = (flags & KV3_TO_STRING_APPEND) != 0;
	// Appending wins over returning a constant. In constant mode a bool or string returns a
	// literal or the value's own text and leaves out empty, so callers must use the returned
	// pointer, not out.
	const bool constant = (flags & KV3_TO_STRING_RETURN_CONSTANT) && !append;
	if (!append)
		out.SetLength(0);
	// The two flags act separately: one keeps the placeholder out of the buffer, the other decides
	// whether a pointer or null is returned. With neither set, out holds the placeholder but the
	// result is null.
	auto placeholder = [&](const char* fmt, auto... args) -> const char*
	{
		if (!(flags & KV3_TO_STRING_NO_PLACEHOLDER))
			out.AppendFormat(fmt, args...);
		return (flags & KV3_TO_STRING_RETURN_PLACEHOLDER) ? out.Get() : nullptr;
	};
	switch (GetType())
	{
	case KV3_TYPE_NULL:
		return out.Get();
	case KV3_TYPE_BOOL:
		if (constant)
			return m_bBool ? "true" : "false";
		out.Append(m_bBool ? "true" : "false");
		return out.Get();
	case KV3_TYPE_INT:
		out.AppendFormat("%lld", static_cast<long long>(m_nInt));
		return out.Get();
	case KV3_TYPE_UINT:
		if (GetSubType() == KV3_SUBTYPE_POINTER)
			return placeholder("%s", "<pointer>");
		out.AppendFormat("%llu", static_cast<unsigned long long>(m_nUInt));
		return out.Get();
	case KV3_TYPE_DOUBLE:
		// %g keeps six significant digits, so 0.1234567 shows as 0.123457; this text is not meant
		// to restore the value.
		out.AppendFormat("%g", m_flDouble);
		return out.Get();
	case KV3_TYPE_STRING:
		if (constant)
			return StringText();
		out.Append(StringText());
		return out.Get();
	case KV3_TYPE_BINARY_BLOB:
		return placeholder("<binary blob: %u bytes>", GetBinaryBlobSize());
	case KV3_TYPE_ARRAY:
		// Only typed arrays are listed, as in "1 2 3". An untyped array gets the placeholder even
		// when it is short.
		if (IsTypedArray() && GetTypedCount() <= 4)
		{
			AppendTypedElements(this, out);
			return out.Get();
		}
		return placeholder("<array: %u elements>", uint32(GetArrayElementCount()));
	case KV3_TYPE_TABLE:
		return placeholder("<table: %u members>", uint32(GetMemberCount()));
	default:
		return placeholder("<unknown KV3 basic type '%s' (%d)>", KV3BasicTypeToString(GetType()), int(GetType()));
	}
}

const char* KeyValues3::ToUtlString(CUtlString& out, uint32 flags) const
{
	CBufferStringN<100> buffer;
	if (flags & KV3_TO_STRING_APPEND)
		buffer.Set(out.Get());
	const char* text = ToString(buffer, flags);
	// Null means a placeholder that the flags did not ask to return. out is then emptied, earlier
	// text included, even when appending.
	if (!text)
	{
		out.Purge();
		return nullptr;
	}
	out.Set(text);
	return out.Get();
}

// True for exactly the values that ToString writes without a placeholder, so the pointer test and
// the limit of four must change in both places.
bool KeyValues3::IsSimpleValue() const
{
	switch (GetType())
	{
	case KV3_TYPE_NULL:
	case KV3_TYPE_BOOL:
	case KV3_TYPE_INT:
	case KV3_TYPE_DOUBLE:
	case KV3_TYPE_STRING:
		return true;
	case KV3_TYPE_UINT:
		return GetSubType() != KV3_SUBTYPE_POINTER;
	case KV3_TYPE_ARRAY:
		return IsTypedArray() && GetTypedCount() <= 4;
	default:
		return false;
	}
}

const char* KeyValues3::BoolToUtlString(CUtlString& out, uint32 flags) const
{
	bool truth;
	if (GetType() == KV3_TYPE_BOOL)
		truth = m_bBool;
	else if (GetType() == KV3_TYPE_STRING)
		truth = Z_StringToBool(StringText(), false);
	else
		truth = GetInt() != 0;
	const char* text = truth ? "true" : "false";
	// out keeps its old content here. KV3_TO_STRING_APPEND is not looked at, so otherwise the text
	// replaces it.
	if (flags & KV3_TO_STRING_RETURN_CONSTANT)
		return text;
	out.Set(text);
	return out.Get();
}

const char* KeyValues3::IntToUtlString(CUtlString& out) const
{
	// Prints the stored bits unsigned, so values above 9223372036854775807 keep their digits.
	if (GetTypeByte() == KV3_TB_UINT)
		out.Format("%llu", static_cast<unsigned long long>(m_nUInt));
	else
		out.Format("%lld", static_cast<long long>(GetInt()));
	return out.Get();
}

const char* KeyValues3::FloatToUtlString(CUtlString& out) const
{
	out.Format("%g", double(GetFloat()));
	return out.Get();
}

// Writes exactly n entries whatever the array holds: missing ones become 0, extra ones are
// dropped, and the result tells whether the count matched. With n = 3, the elements 1 2 give "1 2
// 0" and false. When appending, no space is put between the old text and the first entry.
template <typename AppendElement>
static bool NumberListText(KeyValues3* self, int n, CBufferString& out, uint32 flags, AppendElement&& appendElement)
{
	if (!(flags & KV3_TO_STRING_APPEND))
		out.SetLength(0);
	const int count = self->GetArrayElementCount();
	for (int i = 0; i < n; ++i)
	{
		if (i > 0)
			out.Append(" ");
		if (i < count)
			appendElement(self->GetArrayElement(i));
		else
			out.Append("0");
	}
	return count == n;
}

bool KeyValues3::IntArrayToText(int n, CBufferString& out, uint32 flags)
{
	return NumberListText(this, n, out, flags,
		[&out](KeyValues3* e)
		{
			// The stored bits, as IntToUtlString prints them: an address too (GetUInt64 reads one as 0).
			if (e->GetTypeByte() == KV3_TB_UINT)
				out.AppendFormat("%llu", static_cast<unsigned long long>(e->m_nUInt));
			else
				out.AppendFormat("%lld", static_cast<long long>(e->GetInt()));
		});
}

bool KeyValues3::FloatArrayToText(int n, CBufferString& out, uint32 flags)
{
	return NumberListText(this, n, out, flags, [&out](KeyValues3* e) { out.AppendFormat("%g", double(e->GetFloat())); });
}

bool KeyValues3::IntArrayToUtlString(int n, CUtlString& out, uint32 flags)
{
	CBufferStringN<50> buffer;
	if (flags & KV3_TO_STRING_APPEND)
		buffer.Set(out.Get());
	const bool result = IntArrayToText(n, buffer, flags);
	// Set even when the count did not match, so out then holds the padded or shortened list.
	out.Set(buffer.Get());
	return result;
}

bool KeyValues3::FloatArrayToUtlString(int n, CUtlString& out, uint32 flags)
{
	CBufferStringN<50> buffer;
	if (flags & KV3_TO_STRING_APPEND)
		buffer.Set(out.Get());
	const bool result = FloatArrayToText(n, buffer, flags);
	out.Set(buffer.Get());
	return result;
}
