// Named data streams: one typed per-element attribute ("position", "color", "radius" ...) stored as a
// flat array of 32-bit words, and CNamedDataStreamSet, several streams at one common element count.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class KeyValues3;
class CStreamElementContainer;

enum NamedDataStreamType_t : int32
{
	NAMED_DATA_STREAM_INVALID = 0,
	NAMED_DATA_STREAM_GENERIC_INT = 1,
	NAMED_DATA_STREAM_COLOR_INT = 2,
	NAMED_DATA_STREAM_GENERIC_FLOAT = 3,
	NAMED_DATA_STREAM_MORPH = 4,
	NAMED_DATA_STREAM_USER_ANIMATION_FLOAT = 5,
	NAMED_DATA_STREAM_GENERIC_INT_FLOAT = 6,
	NAMED_DATA_STREAM_BONE_INDEX_AND_WEIGHT = 7,
	NAMED_DATA_STREAM_GENERIC_VECTOR2D = 8,
	NAMED_DATA_STREAM_POSITION_2D = 9,
	NAMED_DATA_STREAM_TEXCOORD_2D = 10,
	NAMED_DATA_STREAM_GENERIC_VECTOR_3D = 11,
	NAMED_DATA_STREAM_POSITION_3D = 12,
	NAMED_DATA_STREAM_NORMAL_3D = 13,
	NAMED_DATA_STREAM_TANGENT_3D = 14,
	NAMED_DATA_STREAM_BENT_NORMAL = 15,
	NAMED_DATA_STREAM_LOCAL_VECTOR = 16,
	NAMED_DATA_STREAM_GENERIC_VECTOR_4D = 17,
	NAMED_DATA_STREAM_TANGENT_AND_FLIP = 18,
	NAMED_DATA_STREAM_GENERIC_QUATERNION = 19,
	NAMED_DATA_STREAM_GENERIC_TRANSFORM = 20,
	NAMED_DATA_STREAM_EXTRACTED_MOTION = 21,
	NAMED_DATA_STREAM_TRANSFORM = 22,
	NAMED_DATA_STREAM_TYPE_COUNT = 23,
};

// What one element of a stream holds.
enum NamedDataStreamKind_t : int32
{
	NAMED_DATA_KIND_INVALID = 0,
	NAMED_DATA_KIND_INT = 1,
	NAMED_DATA_KIND_FLOAT = 2,
	NAMED_DATA_KIND_INT_FLOAT = 3,
	NAMED_DATA_KIND_VECTOR2D = 4,
	NAMED_DATA_KIND_VECTOR = 5,
	NAMED_DATA_KIND_VECTOR4D = 6,
	NAMED_DATA_KIND_QUATERNION = 7,
	NAMED_DATA_KIND_TRANSFORM = 8,
};

constexpr int kMaxNamedDataStreamWords = 8;

// The name files hold ("position_3d" ...); null outside the table.
const char* NamedDataStreamTypeToString(int32 type);
// Exact name lookup; NAMED_DATA_STREAM_INVALID when unknown.
NamedDataStreamType_t NamedDataStreamTypeFromString(const char* name);
// Kind of a type (invalid outside the table) and 32-bit words per element of a kind.
NamedDataStreamKind_t NamedDataStreamTypeKind(int32 type);
int NamedDataStreamKindWordCount(int32 kind);

class CNamedDataStream
{
public:
	CNamedDataStream(const char* name, NamedDataStreamType_t type, uint32 extra, const uint32* defaultWords = nullptr);

	NamedDataStreamKind_t GetDataKind() const { return NamedDataStreamTypeKind(m_nType); }
	int GetElementCount() const { return m_nWordsPerElement > 0 ? m_Data.Count() / m_nWordsPerElement : 0; }
	// Words of one element; null for an index out of range.
	const uint32* GetElement(int index) const;

	void Resize(int elementCount);
	void AppendDefault(int n);
	// Ignored for an index out of range.
	void SetElement(int index, const uint32* words);
	// Copies elements indices[0..n-1] one after another into destination; an index out of range
	// gives a zero element.
	void GatherElements(int n, const int* indices, uint32* destination) const;
	// Writes one element in the KV3 form of the stream's kind (null for an index out of range).
	void SaveValueToKV3(int index, KeyValues3* value) const;
	// Reads one element from the KV3 form of the stream's kind; false when the value does not hold it.
	bool LoadValueFromKV3(int index, KeyValues3* value);
	// Moves the last element into index and drops the last one.
	void FastRemoveElement(int index);

	CUtlString m_Name;
	uint32 m_DefaultValue[kMaxNamedDataStreamWords] = {};
	NamedDataStreamType_t m_nType = NAMED_DATA_STREAM_INVALID;
	int32 m_nWordsPerElement = 0;
	uint32 m_nExtra = 0;
	CUtlVector<uint32> m_Data;
};

// The streams of one pool and the container that owns it, as producers and readers reach them.
struct NamedDataStreamsView_t
{
	class CNamedDataStreamSet* m_pStreams = nullptr;
	CStreamElementContainer* m_pContainer = nullptr;
};

class CNamedDataStreamSet
{
public:
	CNamedDataStreamSet() = default;
	~CNamedDataStreamSet() { Clear(); }
	CNamedDataStreamSet(const CNamedDataStreamSet&) = delete;
	CNamedDataStreamSet& operator=(const CNamedDataStreamSet&) = delete;

	// -1 for type 0, for a name already present (case-blind) or when allocation fails; otherwise the
	// index of the new stream, filled with element-count default elements.
	int32 AddStream(const char* name, NamedDataStreamType_t type, uint32 extra, const uint32* defaultWords = nullptr);
	int32 FindStreamByType(int32 type) const;
	int32 FindStreamByName(const char* name) const;
	// The stream, or the shared "InvalidStream" placeholder for an index out of range.
	const CNamedDataStream* GetStream(int32 index) const;
	CNamedDataStream* GetStream(int32 index);
	int GetStreamCount() const { return m_Streams.Count(); }
	int GetElementCount() const { return m_nElementCount; }

	void AppendElements(int n);
	// Moves the last element of every stream into index and lowers the element count.
	void FastRemoveElement(int index);
	// "num_values" and "streams" (name, type name, values).
	void SaveToKV3(KeyValues3* table) const;
	// Reads the form SaveToKV3 writes, replacing the set. Refuses, with a message in error, unknown
	// types, duplicate names and any stream whose "values" count differs from "num_values" or whose
	// elements do not hold their kind's numbers; the set is then empty.
	bool LoadFromKV3(const KeyValues3* table, CUtlString* error = nullptr);
	void Clear();

	static NamedDataStreamsView_t GetStreamsView(CStreamElementContainer& container);

	int32 m_nElementCount = 0;
	CUtlVector<CNamedDataStream*> m_Streams;
};

// The placeholder that stands for a missing stream.
const CNamedDataStream& GetInvalidNamedDataStream();
