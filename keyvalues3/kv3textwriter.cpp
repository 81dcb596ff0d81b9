// Writer of the KeyValues3 text encoding, byte-exact so files diff cleanly.
#include <keyvalues3/kv3array.h>
#include <keyvalues3/kv3file.h>

#include "kv3internal.h"
#include "kv3textout.h"
#include "kv3textwriter.h"

#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace
{
// Turns a KeyValues3 tree into text in a CKV3ByteWriter, one recursive pass from the top value
// down. WriteValue picks the form by type and hands filled containers to WriteTableBody or
// WriteArrayBody, which call it again for their children. IsBlock decides the layout, and with it
// who writes a value's prefix: the caller for blocks, WriteValue for the rest. The nesting level
// and the too-deep flag are shared by the whole pass, so the result counts only once IsTooDeep has
// been checked. The save functions write into a local buffer first and hand it to the output only
// on success.
constexpr int ONE_LINE_MAX_ELEMENTS = 16;
// Counted in bytes by strlen, so a string of non-ASCII characters reaches the limit with fewer
// characters.
constexpr size_t SHORT_STRING_MAX = 32;

// A name may stand without quotes when it starts with a letter or underscore and goes on with
// letters, digits, underscores or dots: a.b is bare, 2d is quoted. An empty name fails the first
// test, so it is quoted and the loop never runs past its terminator.
bool IsBareName(const char* name)
{
	const unsigned char c0 = static_cast<unsigned char>(name[0]);
	if (!((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z') || c0 == '_'))
		return false;
	for (const char* p = name + 1; *p; ++p)
	{
		const unsigned char c = static_cast<unsigned char>(*p);
		if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
			return false;
	}
	return true;
}

void PutInt(CKV3ByteWriter& out, int64 value)
{
	// The longest 64-bit values take 20 characters, sign included, so 24 bytes are enough and the
	// to_chars error code needs no check.
	char* p = out.Grab(24);
	out.Commit(size_t(std::to_chars(p, p + 24, value).ptr - p));
}

void PutUInt(CKV3ByteWriter& out, uint64 value)
{
	char* p = out.Grab(24);
	out.Commit(size_t(std::to_chars(p, p + 24, value).ptr - p));
}

// Writes the shortest digits that read back as the same double. A result without a point or
// exponent gets ".0", so 3 becomes 3.0 and stays apart from the integer 3, while 1e+30 is left
// alone.
void PutDouble(CKV3ByteWriter& out, float64 value)
{
	// nan and inf leave early, since the check for a point or exponent below would add ".0" to
	// them.
	if (std::isnan(value))
	{
		out.Put("nan", 3);
		return;
	}
	if (std::isinf(value))
	{
		out.Put(value < 0 ? "-inf" : "inf");
		return;
	}
	char* p = out.Grab(40);
	char* end = std::to_chars(p, p + 40, value).ptr;
	bool marked = false;
	for (char* q = p; q < end; ++q)
	{
		if (*q == '.' || *q == 'e')
		{
			marked = true;
			break;
		}
	}
	if (!marked)
	{
		end[0] = '.';
		end[1] = '0';
		end += 2;
	}
	out.Commit(size_t(end - p));
}

// Plain characters are gathered into a run and put in one go when an escape or the end is met. For
// a"b the run a goes out, then the escaped quote, then the run b. Other control characters pass
// through as they are.
void PutQuoted(CKV3ByteWriter& out, const char* text)
{
	out.PutChar('"');
	const char* run = text;
	for (const char* p = text;; ++p)
	{
		const char c = *p;
		const char* escape = nullptr;
		switch (c)
		{
		case '"':
			escape = "\\\"";
			break;
		case '\\':
			escape = "\\\\";
			break;
		case '\n':
			escape = "\\n";
			break;
		case '\t':
			escape = "\\t";
			break;
		case '\r':
			escape = "\\r";
			break;
		case 0:
			out.Put(run, size_t(p - run));
			out.PutChar('"');
			return;
		default:
			// Continues the for loop, not the switch, so the flush below is reached only for a
			// character with an escape.
			continue;
		}
		out.Put(run, size_t(p - run));
		out.Put(escape, 2);
		run = p + 1;
	}
}

// A string with a newline is written raw between triple quotes, unless its text could not be read back that way.
bool CanWriteMultiLine(const char* text, size_t length)
{
	// An empty string has no newline and returns here, which keeps text[length - 1] below from
	// reading before the start.
	if (!std::memchr(text, '\n', length))
		return false;
	// Text that opens with three quotes would follow the opening line break directly and look like
	// the closing line.
	if (length >= 3 && std::memcmp(text, "\"\"\"", 3) == 0)
		return false;
	// A final \r would stand right before the newline that PutString adds and form a \r\n pair
	// with it.
	if (text[length - 1] == '\r')
		return false;
	// Looks at each newline for three quotes right after it, the same sequence that closes the
	// string. The size test counts the newline itself, hence 4 and not 3.
	for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(text + length - p)))); ++p)
	{
		if (size_t(text + length - p) >= 4 && p[1] == '"' && p[2] == '"' && p[3] == '"')
			return false;
	}
	return true;
}

void PutString(CKV3ByteWriter& out, const char* text)
{
	const size_t length = std::strlen(text);
	if (CanWriteMultiLine(text, length))
	{
		out.Put("\"\"\"\n", 4);
		out.Put(text, length);
		out.Put("\n\"\"\"", 4);
		return;
	}
	PutQuoted(out, text);
}

// Relies on the subtypes that are written as a prefix being contiguous in the enum, from
// KV3_SUBTYPE_RESOURCE to KV3_SUBTYPE_LOCALIZE.
bool HasPrefix(const KeyValues3* value)
{
	const KV3SubType_t subType = value->GetSubType();
	return subType >= KV3_SUBTYPE_RESOURCE && subType <= KV3_SUBTYPE_LOCALIZE;
}

bool IsNumber(const KeyValues3* value)
{
	const KV3BasicType_t type = value->GetType();
	return type == KV3_TYPE_INT || type == KV3_TYPE_UINT || type == KV3_TYPE_DOUBLE;
}

// Strings with a newline are refused however short, since PutString may spread them over several
// lines. Containers and blobs are never short.
bool IsShortScalar(const KeyValues3* value)
{
	switch (value->GetType())
	{
	case KV3_TYPE_NULL:
	case KV3_TYPE_BOOL:
	case KV3_TYPE_INT:
	case KV3_TYPE_UINT:
	case KV3_TYPE_DOUBLE:
		return true;
	case KV3_TYPE_STRING:
	{
		const char* text = value->GetString();
		const size_t length = std::strlen(text);
		return length <= SHORT_STRING_MAX && !std::memchr(text, '\n', length);
	}
	default:
		return false;
	}
}

bool IsOneLineArray(const KeyValues3* value);
bool IsBlock(const KeyValues3* value);

class CKV3TextWriter
{
public:
	explicit CKV3TextWriter(CKV3ByteWriter& out) : m_Out(out) {}

	void WriteValue(const KeyValues3* value, int indent);
	// A tree nested deeper than the reader takes would make a file that never loads back: the writer stops there.
	bool IsTooDeep() const { return m_bTooDeep; }

private:
	void WriteTypedElement(const KeyValues3* value, int i);
	void WriteTableBody(const KeyValues3* value, int indent);
	void WriteArrayBody(const KeyValues3* value, int indent);
	bool EnterChildren();

	CKV3ByteWriter& m_Out;
	// Level of the container whose children are being written, the top value being level 1 as the reader counts.
	int m_nLevel = 1;
	// Never cleared once set; later containers are then refused too, and the text stays
	// incomplete.
	bool m_bTooDeep = false;
};

// The count is tested first, so at most 16 elements are ever inspected. Typed arrays return before
// GetArrayRecord, which is used only for untyped ones. In an untyped array a single table, array,
// blob or long string forces the block form.
bool IsOneLineArray(const KeyValues3* value)
{
	const int count = value->GetArrayElementCount();
	if (count > ONE_LINE_MAX_ELEMENTS)
		return false;
	if (value->IsTypedArray())
		return true;
	const CKeyValues3Array* record = value->GetArrayRecord();
	bool numbers = true, shortScalars = true;
	for (int i = 0; i < count; ++i)
	{
		const KeyValues3* element = record->Element(i);
		numbers = numbers && IsNumber(element) && !HasPrefix(element);
		shortScalars = shortScalars && IsShortScalar(element);
	}
	return numbers || shortScalars;
}

// True for values that open on a line of their own: filled tables and arrays that don't fit on one
// line. Every place that writes a prefix asks this, so a change here moves prefixes and line
// breaks together.
bool IsBlock(const KeyValues3* value)
{
	if (value->IsTable())
		return value->GetMemberCount() > 0;
	if (value->IsArray())
		return value->GetArrayElementCount() > 0 && !IsOneLineArray(value);
	return false;
}

void CKV3TextWriter::WriteTypedElement(const KeyValues3* value, int i)
{
	// The elements are copied out with memcpy, so the data needs no particular alignment.
	const uint8* data = static_cast<const uint8*>(value->GetTypedArrayData());
	switch (value->GetTypeByte())
	{
	case KV3_TB_ARRAY_FLOAT32:
	{
		float32 f;
		std::memcpy(&f, data + 4 * i, 4);
		// The float is widened first, so the digits are those of the double: 0.1f comes out as
		// 0.10000000149011612.
		PutDouble(m_Out, f);
		break;
	}
	case KV3_TB_ARRAY_FLOAT64:
	{
		float64 d;
		std::memcpy(&d, data + 8 * i, 8);
		PutDouble(m_Out, d);
		break;
	}
	case KV3_TB_ARRAY_INT16:
	case KV3_TB_ARRAY_INT16_INLINE:
	{
		int16 s;
		std::memcpy(&s, data + 2 * i, 2);
		PutInt(m_Out, s);
		break;
	}
	case KV3_TB_ARRAY_INT32:
	{
		int32 v;
		std::memcpy(&v, data + 4 * i, 4);
		PutInt(m_Out, v);
		break;
	}
	// Any other type byte is read as one unsigned byte per element; a wider element type needs its
	// own case.
	default:
		PutUInt(m_Out, data[i]);
		break;
	}
}

void CKV3TextWriter::WriteTableBody(const KeyValues3* value, int indent)
{
	m_Out.Put("{\n", 2);
	const int count = value->GetMemberCount();
	for (int i = 0; i < count; ++i)
	{
		const KeyValues3* member = value->GetMember(i);
		const char* name = value->GetMemberNameText(i);
		m_Out.PutTabs(indent + 1);
		if (IsBareName(name))
			m_Out.Put(name);
		else
			PutQuoted(m_Out, name);
		// A block member starts on the next line at the member's own indent, so its prefix must go
		// out here, before the line break. Other members follow " = " and get their prefix from
		// WriteValue.
		if (IsBlock(member))
		{
			if (HasPrefix(member))
			{
				m_Out.Put(" = ", 3);
				m_Out.Put(KV3SubTypeToString(member->GetSubType()));
				m_Out.Put(":\n", 2);
			}
			else
			{
				m_Out.Put(" =\n", 3);
			}
			m_Out.PutTabs(indent + 1);
		}
		else
		{
			m_Out.Put(" = ", 3);
		}
		WriteValue(member, indent + 1);
		m_Out.PutChar('\n');
	}
	m_Out.PutTabs(indent);
	m_Out.PutChar('}');
}

void CKV3TextWriter::WriteArrayBody(const KeyValues3* value, int indent)
{
	const int count = value->GetArrayElementCount();
	// The one-line form has no comma after the last element, as in [ 1, 2, 3 ]; the block form
	// below ends every element with one.
	if (IsOneLineArray(value))
	{
		m_Out.Put("[ ", 2);
		for (int i = 0; i < count; ++i)
		{
			if (i > 0)
				m_Out.Put(", ", 2);
			if (value->IsTypedArray())
				WriteTypedElement(value, i);
			else
				WriteValue(value->GetArrayRecord()->Element(i), indent);
		}
		m_Out.Put(" ]", 2);
		return;
	}
	m_Out.Put("[\n", 2);
	for (int i = 0; i < count; ++i)
	{
		m_Out.PutTabs(indent + 1);
		if (value->IsTypedArray())
		{
			WriteTypedElement(value, i);
		}
		else
		{
			const KeyValues3* element = value->GetArrayRecord()->Element(i);
			if (IsBlock(element) && HasPrefix(element))
			{
				m_Out.Put(KV3SubTypeToString(element->GetSubType()));
				m_Out.Put(":\n", 2);
				m_Out.PutTabs(indent + 1);
			}
			WriteValue(element, indent + 1);
		}
		m_Out.Put(",\n", 2);
	}
	m_Out.PutTabs(indent);
	m_Out.PutChar(']');
}

// Children one level down: false, and the writer too deep, when they would pass the reader's limit. The reader reads
// every element of an array, typed ones too, as a value of its own.
bool CKV3TextWriter::EnterChildren()
{
	// With a limit of 512, a filled container at level 511 may still write its children at level
	// 512, but a filled one at level 512 is refused. Empty containers never come here, so they are
	// allowed at the last level. Each success must be paired with a decrement of m_nLevel by the
	// caller.
	if (m_bTooDeep || m_nLevel >= KV3_MAX_NESTING)
	{
		m_bTooDeep = true;
		return false;
	}
	++m_nLevel;
	return true;
}

// Writes a value from the current position; a block's prefix is written by the caller before its line break.
void CKV3TextWriter::WriteValue(const KeyValues3* value, int indent)
{
	if (HasPrefix(value) && !IsBlock(value))
	{
		m_Out.Put(KV3SubTypeToString(value->GetSubType()));
		m_Out.PutChar(':');
	}
	switch (value->GetType())
	{
	case KV3_TYPE_BOOL:
		m_Out.Put(value->GetBool() ? "true" : "false");
		break;
	case KV3_TYPE_INT:
		PutInt(m_Out, value->GetInt());
		break;
	case KV3_TYPE_UINT:
		// An address means nothing outside the running process, so a pointer is written as 0.
		PutUInt(m_Out, value->GetSubType() == KV3_SUBTYPE_POINTER ? 0 : value->GetUInt64());
		break;
	case KV3_TYPE_DOUBLE:
		PutDouble(m_Out, value->GetDouble());
		break;
	case KV3_TYPE_STRING:
		PutString(m_Out, value->GetString());
		break;
	case KV3_TYPE_BINARY_BLOB:
	{
		const uint32 size = value->GetBinaryBlobSize();
		const uint8* data = value->GetBinaryBlobData();
		static const char s_Hex[] = "0123456789abcdef";
		// Each byte brings its own trailing space, so bytes 10 and 255 give #[ 0a ff ] and an
		// empty blob gives #[].
		m_Out.Put(size ? "#[ " : "#[", size ? 3 : 2);
		char* p = m_Out.Grab(size_t(size) * 3);
		for (uint32 i = 0; i < size; ++i)
		{
			p[3 * i] = s_Hex[data[i] >> 4];
			p[3 * i + 1] = s_Hex[data[i] & 15];
			p[3 * i + 2] = ' ';
		}
		m_Out.Commit(size_t(size) * 3);
		m_Out.PutChar(']');
		break;
	}
	case KV3_TYPE_ARRAY:
		if (value->GetArrayElementCount() == 0)
			m_Out.Put("[]", 2);
		else if (EnterChildren())
		{
			WriteArrayBody(value, indent);
			--m_nLevel;
		}
		break;
	case KV3_TYPE_TABLE:
		if (value->GetMemberCount() == 0)
			m_Out.Put("{}", 2);
		else if (EnterChildren())
		{
			WriteTableBody(value, indent);
			--m_nLevel;
		}
		break;
	default:
		m_Out.Put("null", 4);
		break;
	}
}
} // namespace

bool KV3WriteTextBody(CKV3ByteWriter& out, const KeyValues3* value)
{
	CKV3TextWriter writer(out);
	if (HasPrefix(value) && IsBlock(value))
	{
		// A prefixed block at the top stands on the line after its prefix.
		out.Put(KV3SubTypeToString(value->GetSubType()));
		out.Put(":\n", 2);
	}
	writer.WriteValue(value, 0);
	out.PutChar('\n');
	return !writer.IsTooDeep();
}

void KV3SetTooDeepError(CUtlString* error, const char* function)
{
	if (error)
		error->Format("%s: nesting deeper than %d levels", function, KV3_MAX_NESTING);
}

// The encoding comes before the format, each as name:version{guid}. The 37-byte buffers hold the
// 36 characters of a GUID and the terminator.
void KV3WriteTextHeader(CKV3ByteWriter& out, const KV3ID_t& encoding, const KV3ID_t& format)
{
	char encodingGuid[37], formatGuid[37];
	KV3FormatGuid(encoding.m_Guid, encodingGuid);
	KV3FormatGuid(format.m_Guid, formatGuid);
	out.Put("<!-- kv3 encoding:");
	out.Put(encoding.m_pszName);
	out.Put(":version{");
	out.Put(encodingGuid);
	out.Put("} format:");
	out.Put(format.m_pszName);
	out.Put(":version{");
	out.Put(formatGuid);
	out.Put("} -->\n");
}

// The output is untouched when the tree is too deep. A buffer that is no longer valid after the
// Put also gives false, but then without an error text.
bool SaveKV3Text_NoHeader(const KeyValues3* value, CUtlString* error, CUtlBuffer* output, uint32 /*flags*/)
{
	CKV3ByteWriter out;
	if (!KV3WriteTextBody(out, value))
	{
		KV3SetTooDeepError(error, "SaveKV3Text_NoHeader");
		return false;
	}
	output->Put(out.Data(), int(out.Size()));
	return output->IsValid();
}

bool SaveKV3Text_NoHeader(const KeyValues3* value, CUtlString* error, CUtlString* output, uint32 /*flags*/)
{
	CKV3ByteWriter out;
	if (!KV3WriteTextBody(out, value))
	{
		KV3SetTooDeepError(error, "SaveKV3Text_NoHeader");
		return false;
	}
	output->Set(out.Data(), int(out.Size()));
	return true;
}

// The encoding is fixed to text; the caller chooses only the format named in the header.
bool SaveKV3Text_ToString(const KV3ID_t& format, const KeyValues3* value, CUtlString* error, CUtlString* output,
	uint32 /*flags*/)
{
	CKV3ByteWriter out;
	KV3WriteTextHeader(out, g_KV3Encoding_Text, format);
	if (!KV3WriteTextBody(out, value))
	{
		KV3SetTooDeepError(error, "SaveKV3Text_ToString");
		return false;
	}
	output->Set(out.Data(), int(out.Size()));
	return true;
}
