// Our binary encoding: a string table followed by the value tree, every subtype and flag kept.
#include <keyvalues3/kv3array.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3table.h>

#include "kv3binary.h"
#include "kv3internal.h"
#include "kv3textout.h"

#include <plinth0/murmurhash.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>

#include <cstring>

const uint8 KV3_BINARY_MAGIC[4] = {'k', 'v', '3', 'b'};
static constexpr uint32 KV3_BINARY_VERSION = 1;
static constexpr size_t MIN_VALUE_BYTES = 3;
// A member: its name's string index and its value.
static constexpr size_t MEMBER_MIN_BYTES = 4 + MIN_VALUE_BYTES;

// ---- writer ----

namespace
{
struct BinaryCounts_t
{
	uint32 m_nValues = 0;
	uint32 m_nArrays = 0;
	uint32 m_nTables = 0;
	uint32 m_nElements = 0;
	uint32 m_nMembers = 0;
};

class CKV3BinaryWriter
{
public:
	// level: the value's nesting level, the root being 1 as the reader counts it. A tree deeper than the reader takes
	// would make a file that never loads back: the writer stops there and sets m_bTooDeep.
	void WriteValue(const KeyValues3* value, int level);
	bool m_bTooDeep = false;
	CKV3ByteWriter m_Body;
	CKV3SymbolTable m_Strings;
	BinaryCounts_t m_Counts;

private:
	// The empty text has no symbol: its references hold a placeholder until the string count is known. A text of any
	// length is one entry: the file states lengths in 32 bits.
	void PutString(const char* text)
	{
		int32 index = m_Strings.InternAnyLength(text);
		if (index < 0)
		{
			index = EMPTY_PLACEHOLDER;
			m_bNeedsEmpty = true;
		}
		m_Body.PutRaw(uint32(index));
	}

public:
	static constexpr int32 EMPTY_PLACEHOLDER = -2;
	bool m_bNeedsEmpty = false;
};

void CKV3BinaryWriter::WriteValue(const KeyValues3* value, int level)
{
	if (m_bTooDeep || level > KV3_MAX_NESTING)
	{
		m_bTooDeep = true;
		return;
	}
	++m_Counts.m_nValues;
	uint8 typeByte = value->GetTypeByte();
	if ((typeByte & 0x0F) == KV3_TYPE_STRING)
		typeByte = KV3_TB_STRING_HEAP;
	else if (typeByte == KV3_TB_BLOB_EXTERNAL)
		typeByte = KV3_TB_BLOB;
	const uint8 head[3] = {typeByte, uint8(value->GetSubType()), value->GetFlags()};
	m_Body.Put(head, 3);
	switch (typeByte)
	{
	case KV3_TB_INVALID:
	case KV3_TB_NULL:
		break;
	case KV3_TB_BOOL:
		m_Body.PutChar(value->GetBool() ? 1 : 0);
		break;
	case KV3_TB_INT:
		m_Body.PutRaw(value->GetInt());
		break;
	case KV3_TB_UINT:
		m_Body.PutRaw(value->GetSubType() == KV3_SUBTYPE_POINTER ? uint64(0) : value->GetUInt64());
		break;
	case KV3_TB_DOUBLE:
		m_Body.PutRaw(value->GetDouble());
		break;
	case KV3_TB_STRING_HEAP:
		PutString(value->GetString());
		break;
	case KV3_TB_BLOB:
	{
		const uint32 size = value->GetBinaryBlobSize();
		m_Body.PutRaw(size);
		if (size)
			m_Body.Put(value->GetBinaryBlobData(), size);
		break;
	}
	case KV3_TB_ARRAY:
	{
		const CKeyValues3Array* record = value->GetArrayRecord();
		const uint32 count = uint32(record->GetCount());
		++m_Counts.m_nArrays;
		m_Counts.m_nElements += count;
		m_Body.PutRaw(count);
		for (uint32 i = 0; i < count; ++i)
			WriteValue(record->Element(int(i)), level + 1);
		break;
	}
	case KV3_TB_TABLE:
	{
		const uint32 count = uint32(value->GetMemberCount());
		++m_Counts.m_nTables;
		m_Counts.m_nMembers += count;
		m_Body.PutRaw(count);
		for (uint32 i = 0; i < count; ++i)
		{
			PutString(value->GetMemberNameText(int(i)));
			WriteValue(value->GetMember(int(i)), level + 1);
		}
		break;
	}
	default:
	{
		// Typed arrays: element count, then the elements as stored (little-endian).
		const KV3TypedElement_t element = KV3TypedElementOf(typeByte);
		const int count = value->GetTypedCount();
		m_Body.PutChar(char(count));
		if (count)
			m_Body.Put(value->GetTypedArrayData(), size_t(count * element.m_nSize));
		break;
	}
	}
}
} // namespace

bool KV3WriteBinary(CKV3ByteWriter& out, const KeyValues3* value, const KV3ID_t& format)
{
	CKV3BinaryWriter writer;
	writer.WriteValue(value, 1);
	if (writer.m_bTooDeep)
		return false;
	const int32 symbols = writer.m_Strings.Count();
	const bool needsEmpty = writer.m_bNeedsEmpty;
	const uint32 stringCount = uint32(symbols) + (needsEmpty ? 1 : 0);

	out.Put(KV3_BINARY_MAGIC, 4);
	out.PutRaw(KV3_BINARY_VERSION);
	out.Put(g_KV3Encoding_Binary.m_Guid, 16);
	out.Put(format.m_Guid, 16);
	size_t nameLength = std::strlen(format.m_pszName);
	if (nameLength > 63)
		nameLength = 63;
	out.PutChar(char(nameLength));
	out.Put(format.m_pszName, nameLength);
	out.PutRaw(stringCount);
	out.PutRaw(uint32(writer.m_Strings.TotalBytes() - uint64(symbols))); // bytes of text, terminators not stored
	for (int32 i = 0; i < symbols; ++i)
	{
		const char* text = writer.m_Strings.String(i);
		const uint32 length = uint32(std::strlen(text));
		out.PutRaw(length);
		out.Put(text, length);
	}
	if (needsEmpty)
		out.PutRaw(uint32(0));
	const BinaryCounts_t& counts = writer.m_Counts;
	out.PutRaw(counts.m_nValues);
	out.PutRaw(counts.m_nArrays);
	out.PutRaw(counts.m_nTables);
	out.PutRaw(counts.m_nElements);
	out.PutRaw(counts.m_nMembers);
	const size_t bodyStart = out.Size();
	out.Put(writer.m_Body.Data(), writer.m_Body.Size());
	if (needsEmpty)
		KV3PatchEmptyStringIndexes(out.Data() + bodyStart, writer.m_Body.Size(), uint32(symbols));
	return true;
}

// Replaces the placeholder index of the empty text; walks the body with the same grammar as the reader.
namespace
{
struct PatchWalker_t
{
	uint8* m_pCur;
	uint8* m_pEnd;
	uint32 m_nEmpty;
	void Index()
	{
		uint32 index;
		std::memcpy(&index, m_pCur, 4);
		if (index == uint32(-2))
			std::memcpy(m_pCur, &m_nEmpty, 4);
		m_pCur += 4;
	}
	void Value()
	{
		const uint8 typeByte = m_pCur[0];
		m_pCur += 3;
		switch (typeByte)
		{
		case KV3_TB_INVALID:
		case KV3_TB_NULL:
			break;
		case KV3_TB_BOOL:
			m_pCur += 1;
			break;
		case KV3_TB_INT:
		case KV3_TB_UINT:
		case KV3_TB_DOUBLE:
			m_pCur += 8;
			break;
		case KV3_TB_STRING_HEAP:
			Index();
			break;
		case KV3_TB_BLOB:
		{
			uint32 size;
			std::memcpy(&size, m_pCur, 4);
			m_pCur += 4 + size;
			break;
		}
		case KV3_TB_ARRAY:
		{
			uint32 count;
			std::memcpy(&count, m_pCur, 4);
			m_pCur += 4;
			for (uint32 i = 0; i < count; ++i)
				Value();
			break;
		}
		case KV3_TB_TABLE:
		{
			uint32 count;
			std::memcpy(&count, m_pCur, 4);
			m_pCur += 4;
			for (uint32 i = 0; i < count; ++i)
			{
				Index();
				Value();
			}
			break;
		}
		default:
			m_pCur += 1 + size_t(m_pCur[0]) * size_t(KV3TypedElementOf(typeByte).m_nSize);
			break;
		}
	}
};
} // namespace

void KV3PatchEmptyStringIndexes(char* body, size_t size, uint32 emptyIndex)
{
	PatchWalker_t walker{reinterpret_cast<uint8*>(body), reinterpret_cast<uint8*>(body) + size, emptyIndex};
	walker.Value();
}

// ---- reader ----

// Builds the tree in place: values, arrays and tables befriend it so that a value is written once, with the type
// read, and containers are sized once from their counts and filled without lookups.
class CKV3BinaryReader
{
public:
	CKV3BinaryReader(const uint8* data, size_t size, const char* fileName, CKeyValues3Context* context)
		: m_pCur(data), m_pEnd(data + size), m_pszFile(fileName && *fileName ? fileName : "<kv3>"), m_pContext(context)
	{
	}
	~CKV3BinaryReader()
	{
		g_pMemAlloc->Free(m_pStrings);
		g_pMemAlloc->Free(m_pTextCopy);
	}

	bool ReadHeader(KV3FileInfo_t* info);
	bool ReadStrings();
	bool ReadCounts();
	// value: a null value just made (in the context, or standalone without one), with nothing to release.
	bool ReadValue(KeyValues3* value, int depth);
	bool AtEnd() const { return m_pCur == m_pEnd; }
	void FormatError(CUtlString* error) const
	{
		if (error)
			error->Format("%s: %s", m_pszFile, m_pszError ? m_pszError : "invalid binary data");
	}
	bool Fail(const char* reason)
	{
		if (!m_pszError)
			m_pszError = reason;
		return false;
	}

private:
	struct String_t
	{
		const char* m_pText; // zero-terminated copy (standalone) or the interned text (context)
		uint32 m_nLength;
		uint32 m_nToken;
		int32 m_nSymbol;
	};
	size_t Remaining() const { return size_t(m_pEnd - m_pCur); }
	// The bytes not already owed to elements and members that open containers stated and that are still to come:
	// each needs bytes of its own, so a container inside them can only state what is left beyond them.
	size_t Unpromised() const { return Remaining() > m_nOwed ? Remaining() - m_nOwed : 0; }
	template <typename T>
	bool Get(T* out)
	{
		if (Remaining() < sizeof(T))
			return Fail("unexpected end of data");
		std::memcpy(out, m_pCur, sizeof(T));
		m_pCur += sizeof(T);
		return true;
	}
	bool GetString(const String_t** out)
	{
		uint32 index;
		if (!Get(&index))
			return false;
		if (index >= m_nStrings)
			return Fail("string index out of range");
		*out = &m_pStrings[index];
		return true;
	}

	bool ReadString(KeyValues3* value, KV3SubType_t subType, uint8 flags);
	bool ReadArray(KeyValues3* value, KV3SubType_t subType, uint8 flags, int depth);
	bool ReadTable(KeyValues3* value, KV3SubType_t subType, uint8 flags, int depth);
	bool ReadTableMembers(CKeyValues3Table* table, uint32 count, int depth);

	const uint8* m_pCur;
	const uint8* m_pEnd;
	const char* m_pszFile;
	CKeyValues3Context* m_pContext;
	const char* m_pszError = nullptr;
	String_t* m_pStrings = nullptr;
	uint32 m_nStrings = 0;
	char* m_pTextCopy = nullptr;
	size_t m_nOwed = 0;
};

bool CKV3BinaryReader::ReadHeader(KV3FileInfo_t* info)
{
	uint8 magic[4];
	uint32 version;
	uint8 encoding[16], format[16];
	if (!Get(&magic) || std::memcmp(magic, KV3_BINARY_MAGIC, 4) != 0)
		return Fail("not a binary KeyValues3 file");
	if (!Get(&version) || version != KV3_BINARY_VERSION)
		return Fail("unsupported binary version");
	if (!Get(&encoding) || std::memcmp(encoding, g_KV3Encoding_Binary.m_Guid, 16) != 0)
		return Fail("unknown encoding");
	if (!Get(&format))
		return false;
	uint8 nameLength;
	if (!Get(&nameLength))
		return false;
	if (nameLength > 63 || Remaining() < nameLength)
		return Fail("bad format name");
	if (info)
	{
		std::memcpy(info->m_szFormatName, m_pCur, nameLength);
		info->m_szFormatName[nameLength] = 0;
		std::memcpy(info->m_FormatGuid, format, 16);
		info->m_bBinary = true;
	}
	m_pCur += nameLength;
	return true;
}

bool CKV3BinaryReader::ReadStrings()
{
	CKeyValues3Context* context = m_pContext;
	uint32 count, textBytes;
	if (!Get(&count) || !Get(&textBytes))
		return false;
	if (count > Remaining() / 4 || textBytes > Remaining() - size_t(count) * 4)
		return Fail("string table larger than the data");
	m_pStrings = static_cast<String_t*>(g_pMemAlloc->Alloc(sizeof(String_t) * (size_t(count) + 1)));
	if (!context)
		m_pTextCopy = static_cast<char*>(g_pMemAlloc->Alloc(size_t(textBytes) + count + 1));
	size_t copied = 0;
	for (uint32 i = 0; i < count; ++i)
	{
		uint32 length;
		if (!Get(&length))
			return false;
		// The stated total bounds the text in either mode, so a file reads or fails alike into a context or not.
		if (length > Remaining() || copied + length > textBytes)
			return Fail("string longer than the data");
		const char* text = reinterpret_cast<const char*>(m_pCur);
		String_t& entry = m_pStrings[i];
		entry.m_nLength = length;
		entry.m_nToken = length ? MurmurHash2LowerCaseConst(text, int(length), STRINGTOKEN_MURMURHASH_SEED) : 0;
		entry.m_nSymbol = -1;
		if (context && length <= KV3_SYMBOL_TEXT_MAX)
		{
			entry.m_pText = context->InternString(text, int32(length), &entry.m_nSymbol);
		}
		else if (context)
		{
			// More than the context's symbols hold: a string value copies it from the data, a member name is refused.
			entry.m_pText = text;
		}
		else
		{
			char* copy = m_pTextCopy + copied + i;
			std::memcpy(copy, text, length);
			copy[length] = 0;
			entry.m_pText = copy;
		}
		copied += length;
		m_pCur += length;
		m_nStrings = i + 1;
	}
	return true;
}

bool CKV3BinaryReader::ReadCounts()
{
	CKeyValues3Context* context = m_pContext;
	uint32 counts[5];
	if (!Get(&counts))
		return false;
	if (context)
	{
		// Hints only: sized from the counts, but never beyond what the remaining bytes could describe.
		const uint64 limit = uint64(Remaining()) / MIN_VALUE_BYTES + 1;
		const uint64 arrays = counts[1] < limit ? counts[1] : limit;
		const uint64 tables = counts[2] < limit ? counts[2] : limit;
		const uint64 elements = counts[3] < limit ? counts[3] : limit;
		const uint64 members = counts[4] < limit ? counts[4] : limit;
		const uint64 arrayBytes = arrays * 32 + elements * 8;
		const uint64 tableBytes = tables * 48 + members * 21;
		if (arrayBytes < 0x40000000 && tableBytes < 0x40000000)
			context->ReserveRecordMemory(int(arrayBytes), int(tableBytes));
	}
	return true;
}

bool CKV3BinaryReader::ReadValue(KeyValues3* value, int depth)
{
	if (depth > KV3_MAX_NESTING)
		return Fail("nesting deeper than 512 levels");
	if (Remaining() < MIN_VALUE_BYTES)
		return Fail("unexpected end of data");
	const uint8 typeByte = m_pCur[0];
	KV3SubType_t subType = KV3SubType_t(m_pCur[1]);
	const uint8 flags = m_pCur[2];
	m_pCur += MIN_VALUE_BYTES;
	// As every setter stores it: "unspecified" means the type's default.
	if (subType == KV3_SUBTYPE_UNSPECIFIED)
		subType = KV3DefaultSubType(typeByte & 0x0F);
	switch (typeByte)
	{
	case KV3_TB_INVALID:
	case KV3_TB_NULL:
		value->SetLoadedHeader(typeByte, subType, flags);
		return true;
	case KV3_TB_BOOL:
	{
		uint8 b;
		if (!Get(&b))
			return false;
		if (b > 1)
			return Fail("bad bool");
		value->m_nUInt = 0;
		value->m_bBool = b != 0;
		value->SetLoadedHeader(typeByte, subType, flags);
		return true;
	}
	case KV3_TB_INT:
		if (!Get(&value->m_nInt))
			return false;
		value->SetLoadedHeader(typeByte, subType, flags);
		return true;
	case KV3_TB_UINT:
		if (!Get(&value->m_nUInt))
			return false;
		if (subType == KV3_SUBTYPE_POINTER)
			value->m_nUInt = 0; // addresses are not kept
		value->SetLoadedHeader(typeByte, subType, flags);
		return true;
	case KV3_TB_DOUBLE:
		if (!Get(&value->m_flDouble))
			return false;
		value->SetLoadedHeader(typeByte, subType, flags);
		return true;
	case KV3_TB_STRING_HEAP:
		return ReadString(value, subType, flags);
	case KV3_TB_BLOB:
	{
		uint32 size;
		if (!Get(&size))
			return false;
		if (size > Remaining())
			return Fail("blob longer than the data");
		value->SetBinaryBlob(m_pCur, int(size));
		m_pCur += size;
		value->SetSubTypeRaw(subType);
		value->SetFlags(flags);
		return true;
	}
	case KV3_TB_ARRAY:
		return ReadArray(value, subType, flags, depth);
	case KV3_TB_TABLE:
		return ReadTable(value, subType, flags, depth);
	default:
	{
		if (!KV3IsTypedArrayByte(typeByte) || !KV3TypedElementOf(typeByte).m_nSize)
			return Fail("unknown type byte");
		const KV3TypedElement_t element = KV3TypedElementOf(typeByte);
		uint8 count;
		if (!Get(&count))
			return false;
		const int limit = typeByte == KV3_TB_ARRAY_UINT8_INLINE ? 8 : typeByte == KV3_TB_ARRAY_INT16_INLINE ? 4 : 31;
		if (count > limit)
			return Fail("typed array count out of range");
		const size_t bytes = size_t(count) * size_t(element.m_nSize);
		if (bytes > Remaining())
			return Fail("typed array longer than the data");
		const bool inlineKind = KV3IsInlineTypedArray(typeByte);
		value->SetTypedArray(count, m_pCur, KV3_ARRAY_ALLOC_COPY, inlineKind ? typeByte : 0, inlineKind ? 0 : typeByte,
			subType, element.m_nType, element.m_nSubType);
		m_pCur += bytes;
		value->SetFlags(flags);
		return true;
	}
	}
}

bool CKV3BinaryReader::ReadString(KeyValues3* value, KV3SubType_t subType, uint8 flags)
{
	const String_t* text;
	if (!GetString(&text))
		return false;
	if (text->m_nLength <= 7)
	{
		value->m_nUInt = 0;
		std::memcpy(value->m_InlineString, text->m_pText, text->m_nLength);
		value->SetLoadedHeader(KV3_TB_STRING_INLINE, subType, flags);
	}
	else if (text->m_nSymbol >= 0)
	{
		value->m_nUInt = uint32(text->m_nSymbol);
		value->SetLoadedHeader(KV3_TB_STRING_SYMBOL, subType, flags);
	}
	else
	{
		value->SetStringSymbol(text->m_pText, int32(text->m_nLength), subType);
		value->SetFlags(flags);
	}
	return true;
}

bool CKV3BinaryReader::ReadArray(KeyValues3* value, KV3SubType_t subType, uint8 flags, int depth)
{
	uint32 count;
	if (!Get(&count))
		return false;
	if (count > Unpromised() / MIN_VALUE_BYTES)
		return Fail("array count larger than the data");
	if (count > uint32(CKeyValues3Array::MAX_ELEMENTS))
		return Fail("array count too large");
	value->PrepareForType(KV3_TB_ARRAY, subType, int(count));
	value->SetFlags(flags);
	CKeyValues3Array* record = value->m_pArray;
	record->EnsureElementCapacity(int(count), true, true);
	KeyValues3** elements = record->Base();
	if (m_pContext)
	{
		m_pContext->AllocValues(elements, int(count));
	}
	else
	{
		for (uint32 i = 0; i < count; ++i)
			elements[i] = value->NewChild(KV3_TYPE_NULL, KV3_SUBTYPE_NULL);
	}
	// Counted from the start: a failure below leaves null elements that the tree's release takes with it.
	record->m_nCount = int(count);
	m_nOwed += size_t(count) * MIN_VALUE_BYTES;
	for (uint32 i = 0; i < count; ++i)
	{
		m_nOwed -= MIN_VALUE_BYTES;
		if (!ReadValue(elements[i], depth + 1))
			return false;
	}
	return true;
}

static const char s_EmptyMemberName[] = "";

bool CKV3BinaryReader::ReadTable(KeyValues3* value, KV3SubType_t subType, uint8 flags, int depth)
{
	uint32 count;
	if (!Get(&count))
		return false;
	if (count > Unpromised() / MEMBER_MIN_BYTES)
		return Fail("member count larger than the data");
	if (count > uint32(CKeyValues3Table::MAX_MEMBERS))
		return Fail("member count too large");
	value->PrepareForType(KV3_TB_TABLE, subType, int(count));
	value->SetFlags(flags);
	CKeyValues3Table* table = value->m_pTable;
	table->EnsureMemberCapacity(int(count), true, false);
	m_nOwed += size_t(count) * MEMBER_MIN_BYTES;
	if (!m_pContext)
	{
		for (uint32 i = 0; i < count; ++i)
		{
			m_nOwed -= MEMBER_MIN_BYTES;
			const String_t* name;
			if (!GetString(&name))
				return false;
			const int position =
				table->AddMember(value, KV3MemberName_t(name->m_nToken, name->m_nSymbol, name->m_pText), false);
			if (!ReadValue(table->Values()[position], depth + 1))
				return false;
		}
		return true;
	}
	return ReadTableMembers(table, count, depth);
}

// Members appended straight into a record sized for them: names are this context's symbols already, and the
// member index (for large tables) is built once at the end instead of being kept up member by member.
bool CKV3BinaryReader::ReadTableMembers(CKeyValues3Table* table, uint32 count, int depth)
{
	KeyValues3** values = table->Values();
	uint32* tokens = table->Tokens();
	uint64* names = table->Names();
	uint8* nameFlags = table->NameFlags();
	m_pContext->AllocValues(values, int(count));
	uint32 done = 0;
	bool ok = true;
	for (; done < count; ++done)
	{
		m_nOwed -= MEMBER_MIN_BYTES;
		const String_t* name;
		if (!GetString(&name))
		{
			ok = false;
			break;
		}
		if (name->m_nSymbol < 0 && name->m_nLength > 0)
		{
			ok = Fail("member name longer than a context holds");
			break;
		}
		tokens[done] = name->m_nToken;
		if (name->m_nSymbol >= 0)
		{
			names[done] = uint64(uint32(name->m_nSymbol));
			nameFlags[done] = CKeyValues3Table::NAME_SYMBOL;
		}
		else
		{
			names[done] = reinterpret_cast<uint64>(s_EmptyMemberName);
			nameFlags[done] = 0;
		}
		table->m_nCount = int(done + 1);
		if (!ReadValue(values[done], depth + 1))
		{
			++done;
			ok = false;
			break;
		}
	}
	if (!ok)
	{
		// Values made for members never reached belong to no table yet.
		for (uint32 i = done; i < count; ++i)
			m_pContext->ReleaseValue(values[i]);
		return false;
	}
	if (count > uint32(CKeyValues3Table::FAST_INDEX_THRESHOLD))
		table->BuildFastIndex();
	return true;
}

bool KV3ReadBinaryInto(KeyValues3* out, CUtlString* error, const void* data, size_t size, const char* fileName,
	KV3FileInfo_t* info)
{
	CKeyValues3Context* context = out->GetContext();
	CKV3BinaryReader reader(static_cast<const uint8*>(data), size, fileName, context);
	KeyValues3 standalone;
	KeyValues3* temporary = context ? context->AllocValue() : &standalone;
	bool ok = reader.ReadHeader(info) && reader.ReadStrings() && reader.ReadCounts() &&
			  reader.ReadValue(temporary, 1);
	if (ok && !reader.AtEnd())
		ok = reader.Fail("unexpected data after the value");
	if (ok)
	{
		// A move hands containers and blobs over but leaves the receiver's flags: the file's flags are the value's.
		const uint8 flags = temporary->GetFlags();
		KV3FreshTreeMove_t::Move(out, *temporary);
		out->SetFlags(flags);
	}
	else
		reader.FormatError(error);
	if (context)
		context->ReleaseValue(temporary);
	return ok;
}
