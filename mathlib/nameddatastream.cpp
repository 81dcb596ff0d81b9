/*
 * Stores per-element attributes as parallel columns of raw 32-bit words and moves them to and from
 * KV3. A stream's type gives its kind through one table, and the kind gives its words per element
 * through another; floats share the word array with ints as bit patterns. The set owns its streams
 * and one element count, and it grows or shrinks them together so that an index means the same
 * element in each. Loading checks the shape of the data first, then adds streams and fills them
 * value by value, and leaves the set empty on failure.
 */
#include <mathlib/nameddatastream.h>

#include <keyvalues3/keyvalues3.h>

#include <cstring>
#include <new>
#include <strings.h>

namespace
{
struct StreamTypeInfo_t
{
	const char* m_pName;
	NamedDataStreamKind_t m_nKind;
};

// Indexed directly by the stream type value, so the rows must stay in the order of the enum. The
// names are also what SaveToKV3 writes and LoadFromKV3 looks up, so renaming one makes data saved
// under the old name fail to load.
const StreamTypeInfo_t s_StreamTypes[NAMED_DATA_STREAM_TYPE_COUNT] = {
    {"invalid", NAMED_DATA_KIND_INVALID},
    {"generic_int", NAMED_DATA_KIND_INT},
    {"color_int", NAMED_DATA_KIND_INT},
    {"generic_float", NAMED_DATA_KIND_FLOAT},
    {"morph", NAMED_DATA_KIND_FLOAT},
    {"user_animation_float", NAMED_DATA_KIND_FLOAT},
    {"generic_int_float", NAMED_DATA_KIND_INT_FLOAT},
    {"bone_index_and_weight", NAMED_DATA_KIND_INT_FLOAT},
    {"generic_vector2d", NAMED_DATA_KIND_VECTOR2D},
    {"position_2d", NAMED_DATA_KIND_VECTOR2D},
    {"texcoord_2d", NAMED_DATA_KIND_VECTOR2D},
    {"generic_vector_3d", NAMED_DATA_KIND_VECTOR},
    {"position_3d", NAMED_DATA_KIND_VECTOR},
    {"normal_3d", NAMED_DATA_KIND_VECTOR},
    {"tangent_3d", NAMED_DATA_KIND_VECTOR},
    {"bent_normal", NAMED_DATA_KIND_VECTOR},
    {"local_vector", NAMED_DATA_KIND_VECTOR},
    {"generic_vector_4d", NAMED_DATA_KIND_VECTOR4D},
    {"tangent_and_flip", NAMED_DATA_KIND_VECTOR4D},
    {"generic_quaternion", NAMED_DATA_KIND_QUATERNION},
    {"generic_transform", NAMED_DATA_KIND_TRANSFORM},
    {"extracted_motion", NAMED_DATA_KIND_TRANSFORM},
    {"transform", NAMED_DATA_KIND_TRANSFORM},
};

// Words per element, indexed by kind. The largest entry, 8, must not exceed
// kMaxNamedDataStreamWords, because the save and load code copies one element through local arrays
// of that size.
const int s_KindWords[] = {0, 1, 1, 2, 2, 3, 4, 4, 8};

// Typed-array subtype of the vector kinds.
KV3SubType_t KindArraySubType(int kind)
{
	// SaveValueToKV3 deals with the int, float, int-float and invalid kinds before it calls this,
	// so the default case stands for the transform kind.
	switch (kind)
	{
	case NAMED_DATA_KIND_VECTOR2D:
		return KV3_SUBTYPE_VECTOR2D;
	case NAMED_DATA_KIND_VECTOR:
		return KV3_SUBTYPE_VECTOR;
	case NAMED_DATA_KIND_VECTOR4D:
		return KV3_SUBTYPE_VECTOR4D;
	case NAMED_DATA_KIND_QUATERNION:
		return KV3_SUBTYPE_QUATERNION;
	default:
		return KV3_SUBTYPE_TRANSFORM;
	}
}

uint32 FloatBits(float f)
{
	// memcpy keeps the exact bit pattern without breaking the aliasing rules, as a pointer cast
	// would. 1.0f becomes 0x3f800000, not the integer 1.
	uint32 bits;
	std::memcpy(&bits, &f, sizeof(bits));
	return bits;
}

float BitsFloat(uint32 bits)
{
	float f;
	std::memcpy(&f, &bits, sizeof(f));
	return f;
}

bool IsNumber(const KeyValues3* v)
{
	// Bools count as numbers here, and so do unsigned values unless their subtype marks them as
	// pointers. Strings are refused even if they spell a number.
	if (!v)
		return false;
	const KV3BasicType_t t = v->GetType();
	return t == KV3_TYPE_INT || t == KV3_TYPE_DOUBLE || t == KV3_TYPE_BOOL ||
	       (t == KV3_TYPE_UINT && v->GetSubType() != KV3_SUBTYPE_POINTER);
}

void SetError(CUtlString* error, const char* text, const char* name)
{
	// The text is used as a format string and must hold exactly one %s. Callers may pass no error
	// string when they need just the result.
	if (error)
		error->Format(text, name ? name : "");
}
} // namespace

const char* NamedDataStreamTypeToString(int32 type)
{
	// Gives null outside the table, so a caller that prints the name has to supply its own
	// fallback, as SaveToKV3 does.
	return type >= 0 && type < NAMED_DATA_STREAM_TYPE_COUNT ? s_StreamTypes[type].m_pName : nullptr;
}

NamedDataStreamType_t NamedDataStreamTypeFromString(const char* name)
{
	if (!name)
		return NAMED_DATA_STREAM_INVALID;
	// The match is exact and case-sensitive, unlike the lookup of stream names in the set. The row
	// number found is itself the type value.
	for (int i = 0; i < NAMED_DATA_STREAM_TYPE_COUNT; ++i)
	{
		if (std::strcmp(name, s_StreamTypes[i].m_pName) == 0)
			return NamedDataStreamType_t(i);
	}
	return NAMED_DATA_STREAM_INVALID;
}

NamedDataStreamKind_t NamedDataStreamTypeKind(int32 type)
{
	return type >= 0 && type < NAMED_DATA_STREAM_TYPE_COUNT ? s_StreamTypes[type].m_nKind : NAMED_DATA_KIND_INVALID;
}

int NamedDataStreamKindWordCount(int32 kind)
{
	return kind >= 0 && kind <= NAMED_DATA_KIND_TRANSFORM ? s_KindWords[kind] : 0;
}

// The word count is fixed here from the type and every offset into m_Data depends on it, so
// changing the type of a stream that holds data would misread it. A type outside the table gives a
// count of 0. If given, defaultWords must hold at least one full element.
CNamedDataStream::CNamedDataStream(const char* name, NamedDataStreamType_t type, uint32 extra,
                                   const uint32* defaultWords)
    : m_Name(name ? name : ""), m_nType(type),
      m_nWordsPerElement(NamedDataStreamKindWordCount(NamedDataStreamTypeKind(type))), m_nExtra(extra)
{
	if (defaultWords)
	{
		for (int i = 0; i < m_nWordsPerElement; ++i)
			m_DefaultValue[i] = defaultWords[i];
	}
}

const uint32* CNamedDataStream::GetElement(int index) const
{
	if (index < 0 || index >= GetElementCount())
		return nullptr;
	// Points into the stream's own storage, so it must not be kept across a call that resizes the
	// stream. Element 2 of a three-word stream starts at word 6.
	return m_Data.Base() + index * m_nWordsPerElement;
}

void CNamedDataStream::Resize(int elementCount)
{
	// A negative count is treated as 0. Shrinking cuts elements off the end; growing fills the new
	// ones with the default value, and an equal count ends in AppendDefault(0), which does
	// nothing.
	if (elementCount < 0)
		elementCount = 0;
	const int current = GetElementCount();
	if (elementCount < current)
		m_Data.SetCount(elementCount * m_nWordsPerElement);
	else
		AppendDefault(elementCount - current);
}

void CNamedDataStream::AppendDefault(int n)
{
	if (n <= 0 || m_nWordsPerElement == 0)
		return;
	// The old word count is taken before the resize, since it marks where the new elements begin.
	// The base pointer is fetched afterwards because growing can move the storage.
	const int first = m_Data.Count();
	m_Data.SetCount(first + n * m_nWordsPerElement);
	uint32* out = m_Data.Base() + first;
	for (int e = 0; e < n; ++e)
		for (int w = 0; w < m_nWordsPerElement; ++w)
			*out++ = m_DefaultValue[w];
}

void CNamedDataStream::SetElement(int index, const uint32* words)
{
	if (!words || index < 0 || index >= GetElementCount())
		return;
	// words must hold a full element and must not overlap the target, as memcpy requires.
	std::memcpy(m_Data.Base() + index * m_nWordsPerElement, words, sizeof(uint32) * m_nWordsPerElement);
}

void CNamedDataStream::GatherElements(int n, const int* indices, uint32* destination) const
{
	if (!indices || !destination)
		return;
	const int count = GetElementCount();
	for (int i = 0; i < n; ++i)
	{
		// Output slots follow the order of the indices, and destination needs room for n full
		// elements. An index out of range yields zeros, not the stream's default value: with 5
		// elements, indices {4, 7} give element 4 and then a zeroed one.
		uint32* out = destination + i * m_nWordsPerElement;
		if (indices[i] >= 0 && indices[i] < count)
			std::memcpy(out, m_Data.Base() + indices[i] * m_nWordsPerElement, sizeof(uint32) * m_nWordsPerElement);
		else
			std::memset(out, 0, sizeof(uint32) * m_nWordsPerElement);
	}
}

void CNamedDataStream::SaveValueToKV3(int index, KeyValues3* value) const
{
	if (!value)
		return;
	const uint32* words = GetElement(index);
	const NamedDataStreamKind_t kind = GetDataKind();
	// An index out of range is saved as null rather than skipped, so the caller's slot does not
	// keep an earlier value.
	if (!words || kind == NAMED_DATA_KIND_INVALID)
	{
		value->SetToNull();
		return;
	}
	switch (kind)
	{
	case NAMED_DATA_KIND_INT:
		value->SetInt(int32(words[0]));
		break;
	case NAMED_DATA_KIND_FLOAT:
		value->SetFloat(BitsFloat(words[0]));
		break;
	case NAMED_DATA_KIND_INT_FLOAT:
		// The two words have different types, so the pair is written as a plain two-element array,
		// integer first, instead of a typed float array.
		value->SetToEmptyArray();
		value->SetArrayElementCount(2);
		value->GetArrayElement(0)->SetInt(int32(words[0]));
		value->GetArrayElement(1)->SetFloat(BitsFloat(words[1]));
		break;
	default:
	{
		float floats[kMaxNamedDataStreamWords];
		for (int i = 0; i < m_nWordsPerElement; ++i)
			floats[i] = BitsFloat(words[i]);
		value->SetFloatArray(m_nWordsPerElement, floats, KindArraySubType(kind));
		break;
	}
	}
}

bool CNamedDataStream::LoadValueFromKV3(int index, KeyValues3* value)
{
	if (!value || index < 0 || index >= GetElementCount())
		return false;
	// The element is assembled here and stored at the end, so a value that fails a check leaves
	// the stream unchanged.
	uint32 words[kMaxNamedDataStreamWords] = {};
	switch (GetDataKind())
	{
	case NAMED_DATA_KIND_INT:
		if (!IsNumber(value))
			return false;
		words[0] = uint32(value->GetInt32());
		break;
	case NAMED_DATA_KIND_FLOAT:
		if (!IsNumber(value))
			return false;
		words[0] = FloatBits(value->GetFloat());
		break;
	case NAMED_DATA_KIND_INT_FLOAT:
	{
		if (!value->IsArray())
			return false;
		// The pair may arrive as a typed array, which is expanded so that each element can be
		// tested and read as a value of its own. The expansion is called on this local value, not
		// on the caller's.
		KeyValues3 pair(*value);
		if (pair.IsTypedArray())
			pair.ExpandTypedArray();
		if (pair.GetArrayElementCount() != 2 || !IsNumber(pair.GetArrayElement(0)) ||
		    !IsNumber(pair.GetArrayElement(1)))
			return false;
		words[0] = uint32(pair.GetArrayElement(0)->GetInt32());
		words[1] = FloatBits(pair.GetArrayElement(1)->GetFloat());
		break;
	}
	case NAMED_DATA_KIND_INVALID:
		return false;
	default:
	{
		// The remaining kinds are made of floats alone, so one read of m_nWordsPerElement floats
		// covers vectors, quaternions and transforms.
		float floats[kMaxNamedDataStreamWords];
		if (!value->IsArray() || !value->GetFloatArray(m_nWordsPerElement, floats))
			return false;
		for (int i = 0; i < m_nWordsPerElement; ++i)
			words[i] = FloatBits(floats[i]);
		break;
	}
	}
	SetElement(index, words);
	return true;
}

void CNamedDataStream::FastRemoveElement(int index)
{
	// Constant-time removal that does not keep the order: with 5 elements, removing index 1 moves
	// element 4 into its place and cuts the count to 4.
	const int count = GetElementCount();
	if (index < 0 || index >= count)
		return;
	// Skipping the last element avoids a memcpy of an element onto itself. The copy must come
	// before SetCount, while the last element is still part of the stream.
	if (index != count - 1)
		SetElement(index, GetElement(count - 1));
	m_Data.SetCount((count - 1) * m_nWordsPerElement);
}

const CNamedDataStream& GetInvalidNamedDataStream()
{
	// Function-local static: built once, thread-safe.
	static const CNamedDataStream s_Invalid("InvalidStream", NAMED_DATA_STREAM_INVALID, 0);
	// The invalid kind has zero words per element, so appending to this stream leaves it empty.
	return s_Invalid;
}

int32 CNamedDataStreamSet::AddStream(const char* name, NamedDataStreamType_t type, uint32 extra,
                                     const uint32* defaultWords)
{
	// The kind test also catches type values outside the table, since those map to the invalid
	// kind. Returns the new stream's index, or -1 if nothing was added.
	if (type == NAMED_DATA_STREAM_INVALID || NamedDataStreamTypeKind(type) == NAMED_DATA_KIND_INVALID)
		return -1;
	// Names are unique within a set without regard to case, and a null name counts as the empty
	// one.
	if (FindStreamByName(name) >= 0)
		return -1;
	CNamedDataStream* stream = new (std::nothrow) CNamedDataStream(name, type, extra, defaultWords);
	if (!stream)
		return -1;
	// A stream added late is filled with its default value up to the shared count, so it has as
	// many elements as the streams already there.
	stream->Resize(m_nElementCount);
	return m_Streams.AddToTail(stream);
}

int32 CNamedDataStreamSet::FindStreamByType(int32 type) const
{
	// Several streams may share a type; the one added first is returned.
	for (int i = 0; i < m_Streams.Count(); ++i)
	{
		if (m_Streams[i] && m_Streams[i]->m_nType == type)
			return i;
	}
	return -1;
}

int32 CNamedDataStreamSet::FindStreamByName(const char* name) const
{
	const char* wanted = name ? name : "";
	for (int i = 0; i < m_Streams.Count(); ++i)
	{
		if (m_Streams[i] && strcasecmp(m_Streams[i]->m_Name.Get(), wanted) == 0)
			return i;
	}
	return -1;
}

const CNamedDataStream* CNamedDataStreamSet::GetStream(int32 index) const
{
	// The result is never null: a bad index gives the shared invalid stream, which callers can
	// recognise by its type.
	if (index < 0 || index >= m_Streams.Count() || !m_Streams[index])
		return &GetInvalidNamedDataStream();
	return m_Streams[index];
}

CNamedDataStream* CNamedDataStreamSet::GetStream(int32 index)
{
	// The placeholder is shared and never written through: writers check the type first.
	return const_cast<CNamedDataStream*>(static_cast<const CNamedDataStreamSet*>(this)->GetStream(index));
}

void CNamedDataStreamSet::AppendElements(int n)
{
	if (n <= 0)
		return;
	// The shared count and each stream's length must change together, because AddStream sizes new
	// streams by the count and SaveToKV3 loops up to it.
	m_nElementCount += n;
	for (CNamedDataStream* stream : m_Streams)
	{
		if (stream)
			stream->AppendDefault(n);
	}
}

void CNamedDataStreamSet::FastRemoveElement(int index)
{
	if (index < 0 || index >= m_nElementCount)
		return;
	// Each stream makes the same swap with its last element, so the values at one index still
	// belong together afterwards.
	for (CNamedDataStream* stream : m_Streams)
	{
		if (stream)
			stream->FastRemoveElement(index);
	}
	--m_nElementCount;
}

void CNamedDataStreamSet::SaveToKV3(KeyValues3* table) const
{
	if (!table)
		return;
	if (!table->IsTable())
		table->SetToEmptyTable();
	// The count is written even when there are no streams, since LoadFromKV3 rejects data without
	// it.
	table->SetMemberInt(KV3MemberName_t("num_values"), m_nElementCount);
	KeyValues3* streams = table->SetMemberNull(KV3MemberName_t("streams"));
	streams->SetToEmptyArray();
	for (const CNamedDataStream* stream : m_Streams)
	{
		if (!stream)
			continue;
		KeyValues3* entry = streams->ArrayAddToTail();
		entry->SetToEmptyTable();
		entry->SetMemberString(KV3MemberName_t("name"), stream->m_Name.Get());
		const char* typeName = NamedDataStreamTypeToString(stream->m_nType);
		entry->SetMemberString(KV3MemberName_t("type"), typeName ? typeName : "invalid");
		KeyValues3* values = entry->SetMemberNull(KV3MemberName_t("values"));
		values->SetToEmptyArray();
		if (m_nElementCount > 0)
		{
			values->SetArrayElementCount(m_nElementCount);
			for (int j = 0; j < m_nElementCount; ++j)
				stream->SaveValueToKV3(j, values->GetArrayElement(j));
		}
	}
}

bool CNamedDataStreamSet::LoadFromKV3(const KeyValues3* source, CUtlString* error)
{
	// Clearing first means that an early return also leaves an empty set, not the previous
	// contents.
	Clear();
	KeyValues3* table = const_cast<KeyValues3*>(source);
	if (!table || !table->IsTable())
	{
		SetError(error, "Stream data is a '%s', not a table",
		         KV3BasicTypeToString(table ? table->GetType() : KV3_TYPE_NULL));
		return false;
	}
	KeyValues3* numValues = table->FindMemberNoHint(KV3MemberName_t("num_values"));
	// A missing or non-numeric count becomes -1 and fails the range test below. The upper bound
	// keeps word offsets within int: 134217727 elements of 8 words make 1073741816 words.
	const int64 count = numValues && IsNumber(numValues) ? numValues->GetInt64() : -1;
	if (count < 0 || count > 0x7ffffff)
	{
		SetError(error, "Stream data has no valid '%s'", "num_values");
		return false;
	}
	KeyValues3* streams = table->FindMemberNoHint(KV3MemberName_t("streams"));
	// A missing streams member is accepted and gives a set with an element count but no streams.
	if (streams && !streams->IsArray())
	{
		SetError(error, "Stream data member '%s' is not an array", "streams");
		return false;
	}
	const int streamCount = streams ? streams->GetArrayElementCount() : 0;
	// Check every stream against the declared count before anything is allocated for it.
	for (int s = 0; s < streamCount; ++s)
	{
		KeyValues3* entry = streams->GetArrayElement(s);
		KeyValues3* values = entry && entry->IsTable() ? entry->FindMemberNoHint(KV3MemberName_t("values")) : nullptr;
		const char* name = entry && entry->IsTable() ? entry->GetMemberString(KV3MemberName_t("name"), "") : "";
		// The second loop relies on this test: it uses each entry and its values array without
		// checking them again.
		if (!values || !values->IsArray() || values->GetArrayElementCount() != count)
		{
			SetError(error, "Stream '%s' does not hold num_values values", name);
			return false;
		}
	}

	// Must be set before AddStream, which sizes each new stream from it; otherwise
	// LoadValueFromKV3 would find every index out of range.
	m_nElementCount = int32(count);
	for (int s = 0; s < streamCount; ++s)
	{
		KeyValues3* entry = streams->GetArrayElement(s);
		const char* name = entry->GetMemberString(KV3MemberName_t("name"), "");
		const NamedDataStreamType_t type =
		    NamedDataStreamTypeFromString(entry->GetMemberString(KV3MemberName_t("type"), ""));
		if (type == NAMED_DATA_STREAM_INVALID)
		{
			SetError(error, "Stream '%s' has an unknown type", name);
			Clear();
			return false;
		}
		const int32 index = AddStream(name, type, 0);
		if (index < 0)
		{
			SetError(error, "Stream '%s' is given twice", name);
			Clear();
			return false;
		}
		KeyValues3* values = entry->FindMemberNoHint(KV3MemberName_t("values"));
		CNamedDataStream* stream = m_Streams[index];
		for (int j = 0; j < m_nElementCount; ++j)
		{
			if (!stream->LoadValueFromKV3(j, values->GetArrayElement(j)))
			{
				if (error)
					error->Format("Stream '%s' value %d does not hold a %s element", name, j,
					              NamedDataStreamTypeToString(type));
				Clear();
				return false;
			}
		}
	}
	return true;
}

void CNamedDataStreamSet::Clear()
{
	// The set owns its streams, and removing the pointers from the vector does not delete what
	// they point to, so they are deleted first.
	for (CNamedDataStream* stream : m_Streams)
		delete stream;
	m_Streams.RemoveAll();
	m_nElementCount = 0;
}
