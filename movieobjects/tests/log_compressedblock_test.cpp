// The compressed key block read without a layer: run streams key by key and in pairs, the header's step and origin,
// whole vector and rotation keys, and blocks that a file brings in damaged.
#include "logblockbuilder.h"
#include "src/dmelog_compressed.h"

#include <mathlib/quaternion.h>
#include <plinth0/utlbinaryblock.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
const std::vector<uint8> kThreeRuns = {0x01, 0x03, 0x05, 0x00, 0x03, 0x03, 0x07, 0x00, 0x07, 0x00, 0x09, 0x00};
const std::vector<uint8> kRepeatThenOne = {0x02, 0x05, 0x01, 0x00, 0x02, 0x00, 0x01, 0x01, 0x03, 0x00};

std::vector<int> ReadKeys(const std::vector<uint8>& stream, int count)
{
	std::vector<int> out;
	for (int i = 0; i < count; ++i)
		out.push_back(ReadQuantisedChannelValue(stream.data(), stream.data() + stream.size(), i));
	return out;
}
} // namespace

TEST(LogCompressedStream, RunsYieldLiteralsThenRepeatTheLast)
{
	struct Case
	{
		const std::vector<uint8>* stream;
		std::vector<int> keys; // one past the covered keys reads 0: the stream has ended
	};
	const Case cases[] = {
		{&kThreeRuns, {5, 5, 5, 7, 7, 9, 0}},
		{&kRepeatThenOne, {1, 2, 2, 2, 2, 3, 0}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(ReadKeys(*c.stream, static_cast<int>(c.keys.size())), c.keys);
}

TEST(LogCompressedStream, PairsReadTheNextKeyFromTheRunOrTheFollowingRun)
{
	struct Case
	{
		const std::vector<uint8>* stream;
		int index;
		float value, next;
	};
	const Case cases[] = {
		{&kRepeatThenOne, 4, 2.0f, 3.0f}, // last key of a repeating run: the next run's first literal
		{&kRepeatThenOne, 1, 2.0f, 2.0f}, // last literal, the run repeats it
		{&kRepeatThenOne, 0, 1.0f, 2.0f}, // next literal of the same run
		{&kThreeRuns, 2, 5.0f, 7.0f},
		{&kThreeRuns, 3, 7.0f, 7.0f},
	};
	for (const Case& c : cases)
	{
		float value = -1.0f, next = -1.0f;
		ReadCompressedChannelPair(c.index, c.stream->data(), c.stream->data() + c.stream->size(), 0.5f, &value, &next);
		EXPECT_FLOAT_EQ(value, c.value * 0.5f) << c.index;
		EXPECT_FLOAT_EQ(next, c.next * 0.5f) << c.index;
	}

	// A stream of one key for one run holds that value for any index; a null stream reads 0.
	const std::vector<uint8> single = {0x01, 0x01, 0x04, 0x00, 0x01, 0x01, 0x09, 0x00};
	float value = 0.0f, next = 0.0f;
	ReadCompressedChannelPair(1, single.data(), single.data() + single.size(), 1.0f, &value, &next);
	EXPECT_EQ(value, 4.0f);
	EXPECT_EQ(next, 4.0f);
	ReadCompressedChannelPair(0, nullptr, nullptr, 1.0f, &value, &next);
	EXPECT_EQ(value, 0.0f);
	EXPECT_EQ(next, 0.0f);
}

TEST(LogCompressedBlock, KeysAreOriginPlusQuantisedSteps)
{
	LogBlockBuilder builder;
	builder.m_StepSize[0] = 0.5f;
	builder.m_Origin[0] = 10.0f;
	builder.m_Streams[0] = {0x01, 0x02, 0xFD, 0xFF}; // -3 for two keys
	builder.m_Streams[1] = kThreeRuns;
	builder.m_StepSize[1] = 0.25f;
	builder.m_Origin[1] = -1.0f;
	builder.m_Streams[2] = {};                        // empty: ends at once
	builder.m_Origin[2] = 7.0f;
	const CUtlBinaryBlock block = builder.Build();

	Vector v;
	DecodeCompressedVector3(&block, 1, &v);
	EXPECT_FLOAT_EQ(v.x, 8.5f);
	EXPECT_FLOAT_EQ(v.y, -1.0f + 5 * 0.25f);
	EXPECT_FLOAT_EQ(v.z, 7.0f);

	// Past the end of every stream a key reads as the origin.
	DecodeCompressedVector3(&block, 40, &v);
	EXPECT_EQ(v, Vector(10.0f, -1.0f, 7.0f));

	// Each stream ends where the next begins: channel 0 covers two keys and does not run on into channel 1's bytes.
	Vector first, second;
	DecodeCompressedVector3Pair(&block, 4, &first, &second);
	EXPECT_FLOAT_EQ(first.y, -1.0f + 7 * 0.25f);
	EXPECT_FLOAT_EQ(second.y, -1.0f + 9 * 0.25f);
	EXPECT_EQ(first.x, 10.0f);
	DecodeCompressedVector3Pair(&block, 0, &first, &second);
	EXPECT_EQ(first.x, 8.5f);
	EXPECT_EQ(second.x, 8.5f);
}

TEST(LogCompressedBlock, RotationKeysGoThroughRollPitchYaw)
{
	LogBlockBuilder builder; // all channels zero
	const CUtlBinaryBlock zero = builder.Build();
	QuaternionStorage q(1, 2, 3, 4);
	EXPECT_EQ(DecodeCompressedQuaternion(&zero, 0, &q), QuaternionStorage(0, 0, 0, 1));
	EXPECT_EQ(q, QuaternionStorage(0, 0, 0, 1));

	// A quarter turn of yaw (channel 2) on key 1 only.
	builder.m_Streams[0] = builder.m_Streams[1] = {0x01, 0x03, 0x00, 0x00};
	builder.m_StepSize[2] = 1.5707964f;
	builder.m_Streams[2] = {0x02, 0x03, 0x00, 0x00, 0x01, 0x00};
	const CUtlBinaryBlock block = builder.Build();
	const QuaternionStorage expected = AnglesToQuaternion(QAngle(0.0f, 90.0f, 0.0f));
	const QuaternionStorage key1 = DecodeCompressedQuaternion(&block, 1, &q);
	EXPECT_NEAR(key1.z, expected.z, 1e-6f);
	EXPECT_NEAR(key1.w, expected.w, 1e-6f);

	QuaternionStorage a, b;
	const QuaternionStorage returned = DecodeCompressedQuaternionPair(&block, 0, &a, &b);
	EXPECT_EQ(a, QuaternionStorage(0, 0, 0, 1));
	EXPECT_EQ(b, key1);
	EXPECT_EQ(returned, b);
}

TEST(LogCompressedBlock, DamagedBlocksReadOnlyInsideTheirBytes)
{
	// Each of these once read past the block: the reads must stay inside and give quantised 0 where bytes are missing.
	struct Case
	{
		const char* what;
		std::vector<uint8> bytes;
		Vector key0, key2;
	};
	LogBlockBuilder good;
	good.m_StepSize[0] = good.m_StepSize[1] = good.m_StepSize[2] = 1.0f;
	good.m_Streams[0] = {0x03, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00};
	good.m_Streams[1] = {0x01, 0x03, 0x04, 0x00};
	good.m_Streams[2] = {0x01, 0x03, 0x05, 0x00};
	const std::vector<uint8> whole = good.BuildBytes();
	ASSERT_EQ(whole.size(), 32u + 8u + 4u + 4u);

	auto truncated = [&](size_t length) { return std::vector<uint8>(whole.begin(), whole.begin() + length); };
	auto patched = [&](size_t at, uint8 byte) {
		std::vector<uint8> b = whole;
		b[at] = byte;
		return b;
	};
	const Case cases[] = {
		{"whole", whole, {1, 4, 5}, {3, 4, 5}},
		{"no header", truncated(20), {0, 0, 0}, {0, 0, 0}},
		{"header only", truncated(32), {0, 0, 0}, {0, 0, 0}},
		{"last literal cut", truncated(32 + 7), {0, 0, 0}, {0, 0, 0}},
		{"channel 2 cut", truncated(whole.size() - 1), {1, 4, 0}, {3, 4, 0}},
		{"channel start past the end", patched(28, 0xF0), {1, 4, 0}, {3, 4, 0}},
		{"negative channel start", patched(27, 0x80), {1, 0, 5}, {3, 0, 5}},
		{"literal count beyond the bytes", patched(32 + 8, 0xFF), {1, 0, 5}, {3, 0, 5}},
		{"run without literals", patched(32, 0x00), {0, 4, 5}, {0, 4, 5}},
	};
	for (const Case& c : cases)
	{
		const CUtlBinaryBlock block(c.bytes.data(), static_cast<int>(c.bytes.size()));
		Vector v;
		DecodeCompressedVector3(&block, 0, &v);
		EXPECT_EQ(v, c.key0) << c.what;
		DecodeCompressedVector3(&block, 2, &v);
		EXPECT_EQ(v, c.key2) << c.what;
		Vector a, b;
		DecodeCompressedVector3Pair(&block, 1, &a, &b);
		EXPECT_EQ(b, c.key2) << c.what;
	}
}
