// Reading the compressed key block of position and rotation layers.
//
// Layout (little-endian, no magic, no key count: the layer's "times" gives the count):
//   0  float32[3] stepSize   quantisation step of channels 0, 1, 2
//   12 float32[3] origin     the channel values of key 0
//   24 int32[2]   channelStart  byte offsets of the streams of channels 1 and 2 (channel 0 starts at 32)
//   32 ...        three run streams, back to back
// A run is literalCount (uint8), keyCount (uint8), then literalCount int16 literals; it yields its literals and then
// repeats the last one up to keyCount keys. A run with keyCount 0 ends a stream.
//
// The block comes from files, so every read here is bounded: a header that does not fit reads as zeros, a stream
// whose start lies outside the block is absent, and each stream ends where the next one starts (the last at the end
// of the block), so a run or literal that would reach past that end ends the stream. An ended or absent stream reads
// as quantised 0: the channel reads as its origin.
#pragma once

#include <mathlib/quaternion.h>
#include <mathlib/vector.h>
#include <plinth0/platform.h>

class CUtlBinaryBlock;
struct DmeLogCompressedCursor_t;

constexpr int COMPRESSED_HEADER_SIZE = 32;

class CCompressedKeyBlockReader
{
public:
	CCompressedKeyBlockReader(const void* pData, int nLength);
	explicit CCompressedKeyBlockReader(const CUtlBinaryBlock& block);

	float StepSize(int channel) const { return m_StepSize[channel]; }
	float Origin(int channel) const { return m_Origin[channel]; }
	// The first byte of a channel's run stream, or null when the block has none for it.
	const uint8* Stream(int channel) const { return m_pStream[channel]; }
	// Where a channel's stream ends: the start of the next stream, or the end of the block.
	const uint8* StreamEnd(int channel) const { return m_pStreamEnd[channel]; }

	// The quantised value of a key in one channel. With a cursor the walk may start at the run where the cursor's
	// last read of this block stopped, and the cursor moves to the run read; the value is the same either way.
	int ReadQuantised(int channel, int keyIndex, DmeLogCompressedCursor_t* pCursor = nullptr) const;
	// origin + q x step of one key in one channel (the product first, as the encoder's inverse).
	float ReadChannel(int channel, int keyIndex, DmeLogCompressedCursor_t* pCursor = nullptr) const;
	// The values of keyIndex and keyIndex + 1 of one channel, each q x step (no origin).
	void ReadChannelPair(int channel, int keyIndex, float* pValue, float* pNextValue,
		DmeLogCompressedCursor_t* pCursor = nullptr) const;
	// origin + q x step of keys 0 to count - 1 of one channel, walking its stream once.
	void DecodeChannel(int channel, int count, float* pOut) const;

private:
	// The run of a channel's stream that covers keyIndex (k: the index within it), or null when the stream ends
	// first; from the cursor's run when the cursor still fits this block.
	const uint8* FindChannelRun(int channel, int keyIndex, int& k, DmeLogCompressedCursor_t* pCursor) const;

	const uint8* m_pBlock = nullptr;
	int m_nLength = 0;
	float m_StepSize[3] = {};
	float m_Origin[3] = {};
	const uint8* m_pStream[3] = {};
	const uint8* m_pStreamEnd[3] = {};
};

// The quantised value of a key from one run stream that ends at pEnd.
int ReadQuantisedChannelValue(const uint8* pStream, const uint8* pEnd, int keyIndex);

// The values of keyIndex and keyIndex + 1 from one channel's run stream (ending at pEnd), each q x step; the caller
// adds the origin. A stream whose first run is one literal for one key gives that literal for both, whatever the
// index; a null, ended or damaged stream gives 0 for both.
void ReadCompressedChannelPair(int index, const uint8* pStream, const uint8* pEnd, float step, float* pValue,
	float* pNextValue);

// A rotation key from its three channels: roll (about X), pitch (about Y) and yaw (about Z) in radians.
QuaternionStorage RadianChannelsToQuaternion(const float* pChannels);

// Whole keys read straight from a block (null reads as an empty block). Vectors take channels x, y, z; rotations
// take roll, pitch and yaw in radians through the angle-to-quaternion conversion. A cursor (optional) lets reads at
// rising keys carry on where the last one stopped.
void DecodeCompressedVector3(const CUtlBinaryBlock* pBlock, int keyIndex, Vec3D<float>* pOut,
	DmeLogCompressedCursor_t* pCursor = nullptr);
QuaternionStorage DecodeCompressedQuaternion(const CUtlBinaryBlock* pBlock, int keyIndex, QuaternionStorage* pOut,
	DmeLogCompressedCursor_t* pCursor = nullptr);
// Keys keyIndex and keyIndex + 1 through the pair reader of each channel (keyIndex below the key count minus 1).
void DecodeCompressedVector3Pair(const CUtlBinaryBlock* pBlock, int keyIndex, Vec3D<float>* pFirst,
	Vec3D<float>* pSecond, DmeLogCompressedCursor_t* pCursor = nullptr);
QuaternionStorage DecodeCompressedQuaternionPair(const CUtlBinaryBlock* pBlock, int keyIndex, QuaternionStorage* pFirst,
	QuaternionStorage* pSecond, DmeLogCompressedCursor_t* pCursor = nullptr);
