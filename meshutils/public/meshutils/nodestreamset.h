// The per-instance streams of a node that shows a polygon mesh through an instance: up to eight typed value arrays,
// each keyed by the mesh stream id (type and slot) and table (vertex or face-vertex data), an element count and a
// change counter that the instance's render data compares to tell whether to rebuild.
#pragma once

#include <mathlib/vector.h>
#include <meshutils/polygonmeshstreams.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

#include <type_traits>

// One typed value array of a stream set.
class IStreamDataBuffer
{
public:
	virtual ~IStreamDataBuffer() = default;
	// The first element (null while empty).
	virtual void* GetData() = 0;
	virtual int GetCount() const = 0;
	// 4-byte values per element: 1 to 4.
	virtual int GetComponentCount() const = 0;
	virtual bool IsIntData() const = 0;
	// New elements are zero.
	virtual void SetCount(int count) = 0;

	const void* GetData() const { return const_cast<IStreamDataBuffer*>(this)->GetData(); }
	int GetValueCount() const { return GetCount() * GetComponentCount(); }
	// The values of a float buffer, null for an int one.
	const float* GetFloats() const { return IsIntData() ? nullptr : static_cast<const float*>(GetData()); }
};

// T is float, Vector2D, Vector, Vector4D or int32.
template <class T>
class CStreamDataBuffer final : public IStreamDataBuffer
{
public:
	void* GetData() override { return m_Values.Base(); }
	int GetCount() const override { return m_Values.Count(); }
	int GetComponentCount() const override { return int(sizeof(T) / 4); }
	bool IsIntData() const override { return std::is_same_v<T, int32>; }
	void SetCount(int count) override
	{
		const int before = m_Values.Count();
		m_Values.SetCount(count > 0 ? count : 0);
		for (int i = before; i < m_Values.Count(); ++i)
			m_Values[i] = T{};
	}

	CUtlVector<T>& Values() { return m_Values; }
	const CUtlVector<T>& Values() const { return m_Values; }

private:
	static_assert(sizeof(T) % 4 == 0 && sizeof(T) <= 16, "stream elements are one to four 4-byte values");
	CUtlVector<T> m_Values;
};

// An empty buffer of a mesh stream data type (POLYGONMESH_DATA_FLOAT .. POLYGONMESH_DATA_INT); null for any other.
IStreamDataBuffer* CreateStreamDataBufferOfType(int dataType);

class CNodeStreamSet
{
public:
	static constexpr int kMaxStreams = 8;
	static constexpr int32 TABLE_VERTEX = 0;
	static constexpr int32 TABLE_FACE_VERTEX = 1;

	struct Stream_t
	{
		PolygonMeshStreamId_t m_nStreamId = POLYGONMESH_INVALID_STREAM;
		int32 m_nTable = TABLE_VERTEX;
		IStreamDataBuffer* m_pBuffer = nullptr; // owned
	};

	CNodeStreamSet() = default;
	~CNodeStreamSet() { RemoveAll(); }
	CNodeStreamSet(const CNodeStreamSet&) = delete;
	CNodeStreamSet& operator=(const CNodeStreamSet&) = delete;

	int GetElementCount() const { return m_nElementCount; }
	// Resizes every stream to count elements (new ones zero); nothing when the count is unchanged.
	void SetElementCount(int count);
	int64 GetChangeCounter() const { return m_nChangeCounter; }
	// For a caller that changed a buffer's values in place.
	void MarkChanged() { ++m_nChangeCounter; }

	// The stream with this id and table (face-vertex when isFaceVertex is not 0), or null.
	IStreamDataBuffer* FindStream(int16 streamId, int isFaceVertex) const;
	// Takes the buffer, replacing the stream of the same id and table; false when eight other streams are held or
	// no buffer is given (the buffer is deleted then).
	bool SetStream(PolygonMeshStreamId_t streamId, int32 table, IStreamDataBuffer* buffer);
	// rowCount rows of `components` floats (1 to 4) as a stream: an int stream of one component stores the values
	// as integers, any other as floats of that many components. False for a bad component count, missing values
	// or no free slot.
	bool SetStreamFromFloats(PolygonMeshStreamId_t streamId, int32 table, const float* values, int rowCount,
		int components);
	void RemoveStream(PolygonMeshStreamId_t streamId, int32 table);
	void RemoveAll();

	int GetStreamCount() const { return m_Streams.Count(); }
	const Stream_t& GetStream(int i) const { return m_Streams[i]; }

private:
	int FindIndex(PolygonMeshStreamId_t streamId, int32 table) const;

	int32 m_nElementCount = 0;
	CUtlVector<Stream_t> m_Streams;
	int64 m_nChangeCounter = 0;
};
