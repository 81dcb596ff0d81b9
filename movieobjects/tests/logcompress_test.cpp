// Key compression: the run encoding, whole blocks compared byte for byte, the error bound and its warning, layers
// that stay plain, and undo.
#include "logtestlayers.h"
#include "src/dmelog_compress.h"

#include <logtestsupport/logcapture.h>
#include <mathlib/quaternion.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using ByteList = std::vector<uint8>;

ByteList BlockBytes(const CUtlBinaryBlock& block)
{
	const auto* p = static_cast<const uint8*>(block.Get());
	return ByteList(p, p + block.Length());
}

class LogCompressTest : public LogTest
{
protected:
	template <typename T>
	CDmeTypedLogLayer<T>* LayerWith(const std::vector<T>& values, DmFileHandle_t file = DMFILEID_INVALID)
	{
		CDmeTypedLogLayer<T>* pLayer = NewLog<T>(file)->GetTypedLayer(0);
		std::vector<std::pair<int, T>> keys;
		for (size_t i = 0; i < values.size(); ++i)
			keys.emplace_back(static_cast<int>(100 * i), values[i]);
		SetKeys<T>(pLayer, keys);
		return pLayer;
	}
};
} // namespace

TEST(LogCompressRuns, RunsCollapseOnlyThreeEqualValuesOrAnEqualTail)
{
	struct Case
	{
		std::vector<int16> values;
		ByteList stream;
	};
	std::vector<int16> nines(300, 9);
	const Case cases[] = {
		{{5, 5, 5, 7, 7, 9}, {0x01, 0x03, 0x05, 0x00, 0x03, 0x03, 0x07, 0x00, 0x07, 0x00, 0x09, 0x00}},
		{{1, 2, 2, 2, 2, 3}, {0x02, 0x05, 0x01, 0x00, 0x02, 0x00, 0x01, 0x01, 0x03, 0x00}},
		{{4, 4, 6, 6}, {0x03, 0x04, 0x04, 0x00, 0x04, 0x00, 0x06, 0x00}},
		{nines, {0x01, 0xFF, 0x09, 0x00, 0x01, 0x2D, 0x09, 0x00}},
		{{-1, 0, -32768}, {0x03, 0x03, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80}},
	};
	for (const Case& c : cases)
	{
		ByteList out(c.values.size() * 4 + 8, 0xEE);
		const int size = EncodeQuantisedRuns(c.values.data(), static_cast<int>(c.values.size()), out.data());
		out.resize(size);
		EXPECT_EQ(out, c.stream) << "first value " << c.values[0] << ", " << c.values.size() << " values";
	}
}

TEST(LogCompressRuns, QuantisedDeviationsStayInsideSixteenBits)
{
	// Truncated toward zero; quotients past the int16 range are held at its ends, a NaN deviation is the origin.
	struct Case
	{
		float deviation, step;
		int16 expected;
	};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const Case cases[] = {{2.9f, 1.0f, 2}, {-2.9f, 1.0f, -2}, {40000.0f, 1.0f, 32767}, {-40000.0f, 1.0f, -32768},
		{nan, 0.5f, 0}, {32767.5f, 1.0f, 32767}};
	for (const Case& c : cases)
		EXPECT_EQ(QuantiseDeviation(c.deviation, c.step), c.expected) << c.deviation << " / " << c.step;
}

TEST_F(LogCompressTest, Vector3BlockByteForByte)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("compress.dmx");
	// x deviations 0, 1, 1, 1, -1 in steps of 128 / 32767 (0x3B800100): 0, 255, 255, 255, -255.
	const std::vector<Vec3D<float>> values = {
		{10, 0, -5}, {11, 0, -5}, {11, 0, -5}, {11, 0, -5}, {9, 0, -5}};
	CDmeVector3LogLayer* pLayer = LayerWith(values, file);
	const ByteList expected = {
		0x00, 0x01, 0x80, 0x3B, 0x00, 0x01, 0x80, 0x3B, 0x00, 0x01, 0x80, 0x3B, // steps
		0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0xC0, // origin 10, 0, -5
		0x2A, 0x00, 0x00, 0x00, 0x2E, 0x00, 0x00, 0x00, // channel 1 at 42, channel 2 at 46
		0x02, 0x04, 0x00, 0x00, 0xFF, 0x00, 0x01, 0x01, 0x01, 0xFF, // x: (2, 4, [0 255]) (1, 1, [-255])
		0x01, 0x05, 0x00, 0x00, // y: (1, 5, [0])
		0x01, 0x05, 0x00, 0x00, // z
	};
	g_pDataModel->SetUndoEnabled(true);
	pLayer->Compress();
	g_pDataModel->SetUndoEnabled(false);
	ASSERT_TRUE(pLayer->IsCompressed());
	EXPECT_EQ(BlockBytes(pLayer->CompressedBlock()), expected);
	EXPECT_EQ(pLayer->Values().Count(), 0);
	EXPECT_EQ(pLayer->Times().Count(), 5);

	// Every key decodes to within one step of its value, on the origin's side.
	const float step = 128.0f / 32767.0f;
	for (int i = 0; i < 5; ++i)
	{
		const Vec3D<float> v = pLayer->GetKeyValueAt(i);
		for (int c = 0; c < 3; ++c)
		{
			EXPECT_LE(std::fabs(v[c] - values[i][c]), step) << i << "," << c;
			EXPECT_LE(std::fabs(v[c] - values[0][c]), std::fabs(values[i][c] - values[0][c])) << i << "," << c;
		}
	}

	// A second call changes nothing; one undo brings back the plain layer.
	pLayer->Compress();
	EXPECT_EQ(BlockBytes(pLayer->CompressedBlock()), expected);
	g_pDataModel->Undo();
	EXPECT_FALSE(pLayer->IsCompressed());
	ASSERT_EQ(pLayer->Values().Count(), 5);
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(pLayer->Values()[i], values[i]) << i;
}

TEST_F(LogCompressTest, QuaternionBlockByteForByte)
{
	// Turns about X (roll) of 0, 90, 90 and 180 degrees from the identity: roll deviations 0, pi/2, pi/2 and -pi
	// (180 degrees wraps to -pi). The roll channel's span is then [-pi, pi/2], so its step is pi / 32768
	// (0x38C90FDB) and the quantised rolls are 0, 16384, 16384, -32768; pitch and yaw stay 0 with step
	// 0.39269909 / 32767 (0x3749116D). The identity's pitch comes out of the angle conversion as -0.
	const float h = std::sqrt(0.5f);
	const std::vector<QuaternionStorage> values = {{0, 0, 0, 1}, {h, 0, 0, h}, {h, 0, 0, h}, {1, 0, 0, 0}};
	CDmeQuaternionLogLayer* pLayer = LayerWith(values);
	pLayer->Compress();
	ASSERT_TRUE(pLayer->IsCompressed());
	const ByteList expected = {
		0xDB, 0x0F, 0xC9, 0x38, 0x6D, 0x11, 0x49, 0x37, 0x6D, 0x11, 0x49, 0x37, // steps
		0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, // origin: the identity's angles
		0x2A, 0x00, 0x00, 0x00, 0x2E, 0x00, 0x00, 0x00, // channel 1 at 42, channel 2 at 46
		0x04, 0x04, 0x00, 0x00, 0x00, 0x40, 0x00, 0x40, 0x00, 0x80, // roll: (4, 4, [0 16384 16384 -32768])
		0x01, 0x04, 0x00, 0x00, // pitch: (1, 4, [0])
		0x01, 0x04, 0x00, 0x00, // yaw
	};
	const ByteList actual = BlockBytes(pLayer->CompressedBlock());
	ASSERT_EQ(actual.size(), expected.size());
	for (size_t b = 0; b < actual.size(); ++b)
		EXPECT_EQ(actual[b], expected[b]) << "byte " << b;
	for (int i = 0; i < 4; ++i)
	{
		const QuaternionStorage q = pLayer->GetKeyValueAt(i);
		EXPECT_LT(QuaternionAngleBetween(q, values[i]), 0.01f) << i;
	}
}

TEST_F(LogCompressTest, StepAboveTheBoundWarnsAndKeepsTheLayerPlain)
{
	// x from 0 to 3000: step 3000 / 32767, about 0.0916, within the bound.
	CDmeVector3LogLayer* pWithin = LayerWith<Vec3D<float>>({{0, 0, 0}, {1500, 0, 0}, {3000, 0, 0}});
	pWithin->Compress();
	ASSERT_TRUE(pWithin->IsCompressed());
	float step;
	std::memcpy(&step, pWithin->CompressedBlock().Get(), 4);
	EXPECT_FLOAT_EQ(step, 3000.0f / 32767.0f);

	struct Case
	{
		std::vector<Vec3D<float>> values;
		const char* warning;
	};
	const float inf = std::numeric_limits<float>::infinity();
	const Case cases[] = {
		{{{0, 0, 0}, {2000, 0, 0}, {4000, 0, 0}}, "compression error would be too large 0.122074 [-128.000000 4000.000000]\n"},
		// The bound is tested channel by channel: an earlier channel within it does not leave a block behind.
		{{{0, 0, 0}, {0, 1, -5000}, {0, 2, 0}}, "compression error would be too large 0.152588 [-5000.000000 128.000000]\n"},
		{{{0, 0, 0}, {inf, 0, 0}, {1, 0, 0}}, "compression error would be too large inf [-128.000000 inf]\n"},
	};
	for (const Case& c : cases)
	{
		CDmeVector3LogLayer* pLayer = LayerWith(c.values);
		testsupport::CLogCapture log;
		pLayer->Compress();
		EXPECT_EQ(log.All(), c.warning);
		EXPECT_FALSE(pLayer->IsCompressed());
		EXPECT_EQ(pLayer->Values().Count(), 3);
	}
}

TEST_F(LogCompressTest, LayersWithoutACompressedFormOrTooFewKeysStayPlain)
{
	testsupport::CLogCapture log;
	CDmeVector3LogLayer* pTwo = LayerWith<Vec3D<float>>({{1, 2, 3}, {4, 5, 6}});
	pTwo->Compress();
	EXPECT_FALSE(pTwo->IsCompressed());
	EXPECT_EQ(pTwo->Values().Count(), 2);

	CDmeFloatLogLayer* pFloat = LayerWith<float>({1, 2, 3, 4});
	pFloat->Compress();
	EXPECT_FALSE(pFloat->IsCompressed());
	EXPECT_EQ(pFloat->Values().Count(), 4);

	CDmeQAngleLogLayer* pAngles = LayerWith<QAngle>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
	pAngles->Compress();
	EXPECT_FALSE(pAngles->IsCompressed());
	EXPECT_EQ(log.All(), "");
}

TEST_F(LogCompressTest, NonFiniteValues)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	// A NaN deviation has no part in the span and compresses to the channel's origin.
	CDmeVector3LogLayer* pNan = LayerWith<Vec3D<float>>({{1, 0, 0}, {nan, 0, 0}, {2, 0, 0}});
	pNan->Compress();
	ASSERT_TRUE(pNan->IsCompressed());
	EXPECT_EQ(pNan->GetKeyValueAt(1).x, 1.0f);

	// A NaN first key is the origin of every key of its channel: compressed, each would decode to NaN. The layer
	// stays plain with its values and the warning.
	CDmeVector3LogLayer* pNanOrigin = LayerWith<Vec3D<float>>({{0, nan, 0}, {1, 2, 3}, {4, 5, 6}});
	{
		testsupport::CLogCapture nanLog;
		pNanOrigin->Compress();
		EXPECT_TRUE(nanLog.Has("compression error would be too large")) << nanLog.All();
	}
	EXPECT_FALSE(pNanOrigin->IsCompressed());
	ASSERT_EQ(pNanOrigin->Values().Count(), 3);
	EXPECT_EQ(pNanOrigin->GetKeyValueAt(2), Vec3D<float>(4, 5, 6));

	// A rotation with an infinite component gives non-finite angles: the layer stays plain, with the warning.
	CDmeQuaternionLogLayer* pRotation =
		LayerWith<QuaternionStorage>({{0, 0, 0, 1}, {inf, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}});
	testsupport::CLogCapture log;
	pRotation->Compress();
	EXPECT_FALSE(pRotation->IsCompressed());
	EXPECT_TRUE(log.Has("compression error would be too large")) << log.All();
	EXPECT_EQ(pRotation->Values().Count(), 4);
}

TEST_F(LogCompressTest, ArraysOfUnequalCountsKeepWhatTheLayerPlays)
{
	// A layer read from a file may hold more times than values or the reverse; its keys are the entries both
	// arrays hold, and compressing it may not change what it plays.
	const std::vector<Vec3D<float>> values = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
	struct Case
	{
		int times, values;
		bool compressed;
	};
	const Case cases[] = {
		{5, 3, false}, // keys past the values would decode as the first key's value
		{3, 5, true},  // values past the times are no keys
		{4, 4, true},
	};
	for (const Case& c : cases)
	{
		CDmeVector3LogLayer* pLayer = NewLog<Vec3D<float>>()->GetTypedLayer(0);
		std::vector<DmeTime_t> times;
		for (int i = 0; i < c.times; ++i)
			times.push_back(DmeTime_t(100 * i));
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.data(), c.times);
		CDmArrayAttributeOp<Vec3D<float>>(pLayer->FindAttribute("values")).CopyArray(values.data(), c.values);
		std::vector<Vec3D<float>> played;
		for (int t = 0; t <= 500; t += 50)
			played.push_back(pLayer->GetValue(DmeTime_t(t)));

		pLayer->Compress();
		EXPECT_EQ(pLayer->IsCompressed(), c.compressed) << c.times << " times, " << c.values << " values";
		EXPECT_EQ(pLayer->Times().Count(), c.times);
		for (int t = 0, i = 0; t <= 500; t += 50, ++i)
		{
			const Vec3D<float> v = pLayer->GetValue(DmeTime_t(t));
			for (int ch = 0; ch < 3; ++ch)
				EXPECT_NEAR(v[ch], played[i][ch], 128.0f / 32767.0f)
					<< c.times << " times, " << c.values << " values, at " << t;
		}
	}
}
