// The per-instance stream set of a node: typed buffers by stream id and table, element count and change counter.
#include <meshutils/nodestreamset.h>

#include <cmath>
#include <cstdint>

namespace
{
// A float as the nearest int32 toward zero; NaN gives 0, values beyond the range saturate.
int32 FloatToInt32(float value)
{
	// NaN must be tested first: it fails both range comparisons below and would reach the cast,
	// which is undefined for it.
	if (std::isnan(value))
		return 0;
	// 2147483648.0f is 2^31, which a float holds exactly, while INT32_MAX has no exact float. The
	// largest float below it, 2147483520, still converts.
	if (value >= 2147483648.0f)
		return INT32_MAX;
	// The lower bound is strict because -2^31 itself fits an int32 and goes through the cast.
	if (value < -2147483648.0f)
		return INT32_MIN;
	return int32(value);
}

// Copies the rows as one flat run of floats, so T must be exactly `components` packed floats: 2
// rows of Vector take 6 values. The caller owns the returned buffer.
template <class T>
IStreamDataBuffer* FloatRowsBuffer(const float* values, int rowCount, int components)
{
	auto* buffer = new CStreamDataBuffer<T>;
	buffer->SetCount(rowCount);
	float* out = static_cast<float*>(buffer->GetData());
	for (int i = 0; i < rowCount * components; ++i)
		out[i] = values[i];
	return buffer;
}
} // namespace

// The caller owns the new, empty buffer. An unknown type gives null, which SetStream refuses.
IStreamDataBuffer* CreateStreamDataBufferOfType(int dataType)
{
	switch (dataType)
	{
	case POLYGONMESH_DATA_FLOAT:
		return new CStreamDataBuffer<float>;
	case POLYGONMESH_DATA_VEC2:
		return new CStreamDataBuffer<Vector2D>;
	case POLYGONMESH_DATA_VEC3:
		return new CStreamDataBuffer<Vector>;
	case POLYGONMESH_DATA_VEC4:
		return new CStreamDataBuffer<Vector4D>;
	case POLYGONMESH_DATA_INT:
		return new CStreamDataBuffer<int32>;
	default:
		return nullptr;
	}
}

void CNodeStreamSet::SetElementCount(int count)
{
	if (count < 0)
		count = 0;
	// An unchanged count leaves the buffers and the change counter alone, so readers of the
	// counter see no false change.
	if (count == m_nElementCount)
		return;
	m_nElementCount = count;
	for (Stream_t& stream : m_Streams)
		stream.m_pBuffer->SetCount(count);
	++m_nChangeCounter;
}

// A stream is keyed by id and table together, so one id may stand in both tables. The table is
// compared exactly; callers first reduce theirs to one of the two constants.
int CNodeStreamSet::FindIndex(PolygonMeshStreamId_t streamId, int32 table) const
{
	for (int i = 0; i < m_Streams.Count(); ++i)
	{
		if (m_Streams[i].m_nStreamId == streamId && m_Streams[i].m_nTable == table)
			return i;
	}
	return -1;
}

IStreamDataBuffer* CNodeStreamSet::FindStream(int16 streamId, int isFaceVertex) const
{
	// The id goes through uint16 so that a negative one is not sign-extended: -1 is looked up as
	// 65535.
	const int i = FindIndex(PolygonMeshStreamId_t(uint16(streamId)), isFaceVertex ? TABLE_FACE_VERTEX : TABLE_VERTEX);
	return i >= 0 ? m_Streams[i].m_pBuffer : nullptr;
}

// Takes ownership of the buffer whatever the result: it is stored, or deleted when the set is
// full. The limit applies to new pairs of id and table only, so replacing a stream works in a full
// set.
bool CNodeStreamSet::SetStream(PolygonMeshStreamId_t streamId, int32 table, IStreamDataBuffer* buffer)
{
	if (!buffer)
		return false;
	table = table ? TABLE_FACE_VERTEX : TABLE_VERTEX;
	int i = FindIndex(streamId, table);
	if (i < 0)
	{
		if (m_Streams.Count() >= kMaxStreams)
		{
			delete buffer;
			return false;
		}
		i = m_Streams.AddToTail();
		m_Streams[i].m_nStreamId = streamId;
		m_Streams[i].m_nTable = table;
	}
	else
	{
		delete m_Streams[i].m_pBuffer;
	}
	m_Streams[i].m_pBuffer = buffer;
	++m_nChangeCounter;
	return true;
}

bool CNodeStreamSet::SetStreamFromFloats(PolygonMeshStreamId_t streamId, int32 table, const float* values,
	int rowCount, int components)
{
	if (!values || rowCount < 0 || components < 1 || components > 4)
		return false;
	// Checked before anything is built, so a refused stream costs nothing.
	if (FindIndex(streamId, table ? TABLE_FACE_VERTEX : TABLE_VERTEX) < 0 && m_Streams.Count() >= kMaxStreams)
		return false;
	IStreamDataBuffer* buffer = nullptr;
	// Only a single-component stream whose id is of integer type is converted; otherwise the
	// component count alone picks the element type.
	if (components == 1 && GetStreamDataType(streamId) == POLYGONMESH_DATA_INT)
	{
		auto* ints = new CStreamDataBuffer<int32>;
		ints->SetCount(rowCount);
		for (int i = 0; i < rowCount; ++i)
			ints->Values()[i] = FloatToInt32(values[i]);
		buffer = ints;
	}
	else if (components == 1)
		buffer = FloatRowsBuffer<float>(values, rowCount, components);
	else if (components == 2)
		buffer = FloatRowsBuffer<Vector2D>(values, rowCount, components);
	else if (components == 3)
		buffer = FloatRowsBuffer<Vector>(values, rowCount, components);
	else
		buffer = FloatRowsBuffer<Vector4D>(values, rowCount, components);
	return SetStream(streamId, table, buffer);
}

void CNodeStreamSet::RemoveStream(PolygonMeshStreamId_t streamId, int32 table)
{
	const int i = FindIndex(streamId, table ? TABLE_FACE_VERTEX : TABLE_VERTEX);
	if (i < 0)
		return;
	delete m_Streams[i].m_pBuffer;
	m_Streams.Remove(i);
	++m_nChangeCounter;
}

void CNodeStreamSet::RemoveAll()
{
	// Removing from an empty set is no change and leaves the counter as it is. The element count
	// survives a removal of all streams.
	if (m_Streams.Count() == 0)
		return;
	for (Stream_t& stream : m_Streams)
		delete stream.m_pBuffer;
	m_Streams.Purge();
	++m_nChangeCounter;
}
