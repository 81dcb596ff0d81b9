// The bounded readers of the compressed key block and the free decoders built on them.
#include "dmelog_compressed.h"

#include <mathlib/quaternion.h>
#include <movieobjects/dmeloglayer.h>
#include <plinth0/utlbinaryblock.h>

#include <cstring>

namespace
{
float ReadFloat(const uint8* p)
{
	float f;
	std::memcpy(&f, p, sizeof(f));
	return f;
}

int32 ReadInt32(const uint8* p)
{
	return static_cast<int32>(uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24));
}

int ReadInt16(const uint8* p)
{
	return static_cast<int16>(uint16(p[0] | (p[1] << 8)));
}

// Literal i of the run at pRun, or 0 when it lies past the end.
int RunLiteral(const uint8* pRun, const uint8* pEnd, int i)
{
	const uint8* p = pRun + 2 + 2 * i;
	return pEnd - p >= 2 ? ReadInt16(p) : 0;
}

// Walks to the run that covers keyIndex; k becomes the index within it. Null when the stream ends first: a keyCount
// of 0, a run without literals, or a run whose header or literals reach past the end.
const uint8* FindRun(const uint8* pStream, const uint8* pEnd, int keyIndex, int& k)
{
	if (!pStream || keyIndex < 0)
		return nullptr;
	const uint8* p = pStream;
	k = keyIndex;
	for (;;)
	{
		if (pEnd - p < 2)
			return nullptr;
		const int literals = p[0], keys = p[1];
		if (keys == 0 || literals == 0 || pEnd - p < 2 + 2 * literals)
			return nullptr;
		if (k < keys)
			return p;
		k -= keys;
		p += 2 + 2 * literals;
	}
}

// The pair of key k of the run at pRun and the key after it (see ReadCompressedChannelPair).
void ReadPairFromRun(const uint8* pRun, const uint8* pEnd, int k, float step, float* pValue, float* pNextValue)
{
	const int literals = pRun[0], keys = pRun[1];
	// The key after the last one of this run is the first literal of the next run; its header is not consulted.
	const uint8* pFollowing = pRun + 2 + 2 * literals;
	const int value = RunLiteral(pRun, pEnd, k < literals ? k : literals - 1);
	int next;
	if (k + 1 < literals)
		next = RunLiteral(pRun, pEnd, k + 1);
	else if (k + 1 < keys)
		next = value;
	else
		next = RunLiteral(pFollowing, pEnd, 0);
	*pValue = static_cast<float>(value) * step;
	*pNextValue = static_cast<float>(next) * step;
}
} // namespace

int ReadQuantisedChannelValue(const uint8* pStream, const uint8* pEnd, int keyIndex)
{
	int k = 0;
	const uint8* pRun = FindRun(pStream, pEnd, keyIndex, k);
	if (!pRun)
		return 0;
	const int literals = pRun[0];
	return RunLiteral(pRun, pEnd, k < literals ? k : literals - 1);
}

CCompressedKeyBlockReader::CCompressedKeyBlockReader(const void* pData, int nLength)
{
	const uint8* pBlock = static_cast<const uint8*>(pData);
	if (!pBlock || nLength < COMPRESSED_HEADER_SIZE)
		return; // no header: every channel reads 0 with step and origin 0
	m_pBlock = pBlock;
	m_nLength = nLength;
	for (int c = 0; c < 3; ++c)
	{
		m_StepSize[c] = ReadFloat(pBlock + 4 * c);
		m_Origin[c] = ReadFloat(pBlock + 12 + 4 * c);
	}
	int32 starts[3] = {COMPRESSED_HEADER_SIZE, ReadInt32(pBlock + 24), ReadInt32(pBlock + 28)};
	for (int c = 1; c < 3; ++c)
	{
		if (starts[c] < COMPRESSED_HEADER_SIZE || starts[c] >= nLength)
			starts[c] = -1; // absent
	}
	for (int c = 0; c < 3; ++c)
	{
		if (starts[c] < 0)
			continue;
		// The next present stream that starts after this one bounds it; else the block's end.
		int32 end = nLength;
		for (int next = c + 1; next < 3; ++next)
		{
			if (starts[next] > starts[c])
			{
				end = starts[next];
				break;
			}
		}
		m_pStream[c] = pBlock + starts[c];
		m_pStreamEnd[c] = pBlock + end;
	}
}

CCompressedKeyBlockReader::CCompressedKeyBlockReader(const CUtlBinaryBlock& block)
	: CCompressedKeyBlockReader(block.Get(), block.Length())
{
}

const uint8* CCompressedKeyBlockReader::FindChannelRun(
	int channel, int keyIndex, int& k, DmeLogCompressedCursor_t* pCursor) const
{
	const uint8* pStream = m_pStream[channel];
	const uint8* pEnd = m_pStreamEnd[channel];
	if (!pCursor || !pStream)
		return FindRun(pStream, pEnd, keyIndex, k);
	if (pCursor->m_pBlock != m_pBlock || pCursor->m_nLength != m_nLength)
		*pCursor = DmeLogCompressedCursor_t{m_pBlock, m_nLength}; // made on another block: forget its runs
	// The walk from the stream's start passes the cursor's run with the key count of the runs before it, so starting
	// there gives the same run; only a key before that run needs the walk from the start.
	const uint8* pFrom = pStream;
	int firstKey = 0;
	const int offset = pCursor->m_nRunOffset[channel];
	if (offset > 0 && keyIndex >= pCursor->m_nRunKey[channel] && offset >= int(pStream - m_pBlock) &&
		offset <= int(pEnd - m_pBlock) - 2 && m_pBlock[offset] == pCursor->m_RunHeader[channel][0] &&
		m_pBlock[offset + 1] == pCursor->m_RunHeader[channel][1])
	{
		pFrom = m_pBlock + offset;
		firstKey = pCursor->m_nRunKey[channel];
	}
	const uint8* pRun = FindRun(pFrom, pEnd, keyIndex - firstKey, k);
	if (pRun)
	{
		pCursor->m_nRunOffset[channel] = int(pRun - m_pBlock);
		pCursor->m_nRunKey[channel] = keyIndex - k;
		pCursor->m_RunHeader[channel][0] = pRun[0];
		pCursor->m_RunHeader[channel][1] = pRun[1];
	}
	return pRun;
}

int CCompressedKeyBlockReader::ReadQuantised(int channel, int keyIndex, DmeLogCompressedCursor_t* pCursor) const
{
	if (!pCursor)
		return ReadQuantisedChannelValue(m_pStream[channel], m_pStreamEnd[channel], keyIndex);
	int k = 0;
	const uint8* pRun = FindChannelRun(channel, keyIndex, k, pCursor);
	if (!pRun)
		return 0;
	const int literals = pRun[0];
	return RunLiteral(pRun, m_pStreamEnd[channel], k < literals ? k : literals - 1);
}

float CCompressedKeyBlockReader::ReadChannel(int channel, int keyIndex, DmeLogCompressedCursor_t* pCursor) const
{
	const float scaled = static_cast<float>(ReadQuantised(channel, keyIndex, pCursor)) * m_StepSize[channel];
	return m_Origin[channel] + scaled;
}

void CCompressedKeyBlockReader::DecodeChannel(int channel, int count, float* pOut) const
{
	const float step = m_StepSize[channel], origin = m_Origin[channel];
	const uint8* p = m_pStream[channel];
	const uint8* pEnd = m_pStreamEnd[channel];
	int k = 0;
	while (k < count && p)
	{
		// The same end rules as FindRun: an unusable run ends the stream.
		const int literals = pEnd - p >= 2 ? p[0] : 0, keys = pEnd - p >= 2 ? p[1] : 0;
		if (keys == 0 || literals == 0 || pEnd - p < 2 + 2 * literals)
			break;
		for (int j = 0; j < keys && k < count; ++j)
		{
			const int q = ReadInt16(p + 2 + 2 * (j < literals ? j : literals - 1));
			pOut[k++] = origin + static_cast<float>(q) * step;
		}
		p += 2 + 2 * literals;
	}
	for (; k < count; ++k)
		pOut[k] = origin + 0.0f * step;
}

void CCompressedKeyBlockReader::ReadChannelPair(
	int channel, int keyIndex, float* pValue, float* pNextValue, DmeLogCompressedCursor_t* pCursor) const
{
	const uint8* pStream = m_pStream[channel];
	const uint8* pEnd = m_pStreamEnd[channel];
	const float step = m_StepSize[channel];
	if (!pCursor || !pStream || pEnd - pStream < 2 || (pStream[0] == 1 && pStream[1] == 1))
		return ReadCompressedChannelPair(keyIndex, pStream, pEnd, step, pValue, pNextValue);
	*pValue = 0.0f;
	*pNextValue = 0.0f;
	int k = 0;
	if (const uint8* pRun = FindChannelRun(channel, keyIndex, k, pCursor))
		ReadPairFromRun(pRun, pEnd, k, step, pValue, pNextValue);
}

void ReadCompressedChannelPair(int index, const uint8* pStream, const uint8* pEnd, float step, float* pValue,
	float* pNextValue)
{
	*pValue = 0.0f;
	*pNextValue = 0.0f;
	if (!pStream || pEnd - pStream < 2)
		return;
	if (pStream[0] == 1 && pStream[1] == 1)
	{
		// A stream of one key holds its value for every index.
		*pValue = *pNextValue = static_cast<float>(RunLiteral(pStream, pEnd, 0)) * step;
		return;
	}
	int k = 0;
	if (const uint8* pRun = FindRun(pStream, pEnd, index, k))
		ReadPairFromRun(pRun, pEnd, k, step, pValue, pNextValue);
}

QuaternionStorage RadianChannelsToQuaternion(const float* pChannels)
{
	constexpr float DEGREES_PER_RADIAN = 57.295776f;
	return AnglesToQuaternion(QAngle(pChannels[1] * DEGREES_PER_RADIAN, pChannels[2] * DEGREES_PER_RADIAN,
		pChannels[0] * DEGREES_PER_RADIAN));
}

namespace
{
CCompressedKeyBlockReader ReaderOf(const CUtlBinaryBlock* pBlock)
{
	return pBlock ? CCompressedKeyBlockReader(*pBlock) : CCompressedKeyBlockReader(nullptr, 0);
}
} // namespace

void DecodeCompressedVector3(
	const CUtlBinaryBlock* pBlock, int keyIndex, Vector* pOut, DmeLogCompressedCursor_t* pCursor)
{
	const CCompressedKeyBlockReader reader = ReaderOf(pBlock);
	for (int c = 0; c < 3; ++c)
		(*pOut)[c] = reader.ReadChannel(c, keyIndex, pCursor);
}

QuaternionStorage DecodeCompressedQuaternion(
	const CUtlBinaryBlock* pBlock, int keyIndex, QuaternionStorage* pOut, DmeLogCompressedCursor_t* pCursor)
{
	const CCompressedKeyBlockReader reader = ReaderOf(pBlock);
	float channels[3];
	for (int c = 0; c < 3; ++c)
		channels[c] = reader.ReadChannel(c, keyIndex, pCursor);
	*pOut = RadianChannelsToQuaternion(channels);
	return *pOut;
}

void DecodeCompressedVector3Pair(const CUtlBinaryBlock* pBlock, int keyIndex, Vector* pFirst, Vector* pSecond,
	DmeLogCompressedCursor_t* pCursor)
{
	const CCompressedKeyBlockReader reader = ReaderOf(pBlock);
	for (int c = 0; c < 3; ++c)
	{
		float a, b;
		reader.ReadChannelPair(c, keyIndex, &a, &b, pCursor);
		(*pFirst)[c] = a + reader.Origin(c);
		(*pSecond)[c] = b + reader.Origin(c);
	}
}

QuaternionStorage DecodeCompressedQuaternionPair(const CUtlBinaryBlock* pBlock, int keyIndex, QuaternionStorage* pFirst,
	QuaternionStorage* pSecond, DmeLogCompressedCursor_t* pCursor)
{
	const CCompressedKeyBlockReader reader = ReaderOf(pBlock);
	float first[3], second[3];
	for (int c = 0; c < 3; ++c)
	{
		reader.ReadChannelPair(c, keyIndex, &first[c], &second[c], pCursor);
		first[c] += reader.Origin(c);
		second[c] += reader.Origin(c);
	}
	*pFirst = RadianChannelsToQuaternion(first);
	*pSecond = RadianChannelsToQuaternion(second);
	return *pSecond;
}
