// Layers holding their values in the compressed block: keys read in place, values at a time, the constant test,
// and decompression back to plain values with its undo.
#include "logblockbuilder.h"
#include "logtestlayers.h"

#include <mathlib/quaternion.h>

#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
class LogCompressedLayerTest : public LogTest
{
protected:
	// Keys at 0, 10, ... with x quantised 5, 5, 5, 7, 7, 9 (step 0.5 from 1), y and z constant.
	template <typename T>
	static void MakeCompressed(CDmeTypedLogLayer<T>* pLayer, int keyCount = 6)
	{
		std::vector<DmeTime_t> times;
		for (int i = 0; i < keyCount; ++i)
			times.push_back(DmeTime_t(10 * i));
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.data(), keyCount);
		LogBlockBuilder builder;
		builder.m_StepSize[0] = 0.5f;
		builder.m_Origin[0] = 1.0f;
		builder.m_Origin[1] = 2.0f;
		builder.m_Origin[2] = 3.0f;
		builder.m_Streams[0] = {0x01, 0x03, 0x05, 0x00, 0x03, 0x03, 0x07, 0x00, 0x07, 0x00, 0x09, 0x00};
		builder.m_Streams[1] = {0x01, 0x06, 0x00, 0x00};
		builder.m_Streams[2] = {0x01, 0x06, 0x00, 0x00};
		pLayer->FindAttribute("compressed")->SetValue(builder.Build());
	}
};
} // namespace

TEST_F(LogCompressedLayerTest, KeysAndValuesReadFromTheBlock)
{
	CDmeVector3LogLayer* pLayer = NewLog<Vec3D<float>>()->GetTypedLayer(0);
	MakeCompressed(pLayer);
	ASSERT_TRUE(pLayer->IsCompressed());
	const float quantised[] = {5, 5, 5, 7, 7, 9};
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(pLayer->GetKeyValueAt(i), Vec3D<float>(1.0f + quantised[i] * 0.5f, 2.0f, 3.0f)) << i;

	// One shared buffer: the second read overwrites the first.
	const Vec3D<float>& first = pLayer->GetKeyValueAt(0);
	const Vec3D<float>& second = pLayer->GetKeyValueAt(5);
	EXPECT_EQ(&first, &second);
	EXPECT_EQ(first.x, 5.5f);

	// Values at a time interpolate the decoded pair; the layer stays compressed.
	EXPECT_EQ(pLayer->GetValue(DmeTime_t(25)), Vec3D<float>(4.0f, 2.0f, 3.0f));
	EXPECT_EQ(pLayer->GetValue(DmeTime_t(45)), Vec3D<float>(5.0f, 2.0f, 3.0f));
	EXPECT_EQ(pLayer->GetValue(DmeTime_t(99)), Vec3D<float>(5.5f, 2.0f, 3.0f));
	EXPECT_TRUE(pLayer->IsCompressed());
}

TEST_F(LogCompressedLayerTest, RotationKeysDecodeFromRadians)
{
	CDmeQuaternionLogLayer* pLayer = NewLog<QuaternionStorage>()->GetTypedLayer(0);
	SetKeys<QuaternionStorage>(pLayer, {});
	CDmArrayAttributeOp<DmeTime_t> times(pLayer->FindAttribute("times"));
	const DmeTime_t t[3] = {DmeTime_t(0), DmeTime_t(10), DmeTime_t(20)};
	times.CopyArray(t, 3);
	LogBlockBuilder builder; // roll, pitch 0; yaw 0, pi/2, pi/2
	builder.m_Streams[0] = builder.m_Streams[1] = {0x01, 0x03, 0x00, 0x00};
	builder.m_StepSize[2] = 1.5707964f;
	builder.m_Streams[2] = {0x02, 0x03, 0x00, 0x00, 0x01, 0x00};
	pLayer->FindAttribute("compressed")->SetValue(builder.Build());

	EXPECT_EQ(pLayer->GetKeyValueAt(0), QuaternionStorage(0, 0, 0, 1));
	const QuaternionStorage quarter = AnglesToQuaternion(QAngle(0, 90, 0));
	EXPECT_NEAR(QuaternionAngleBetween(pLayer->GetKeyValueAt(1), quarter), 0.0f, 0.01f);
	EXPECT_NEAR(QuaternionAngleBetween(pLayer->GetValue(DmeTime_t(5)), AnglesToQuaternion(QAngle(0, 45, 0))), 0.0f,
		0.05f);
	EXPECT_FALSE(pLayer->HasSingleValue());
}

TEST_F(LogCompressedLayerTest, ConstantTestCountsKeysByTheirTimes)
{
	// The values array of a compressed layer is empty; a varying compressed layer is still no constant.
	CDmeVector3LogLayer* pVarying = NewLog<Vec3D<float>>()->GetTypedLayer(0);
	MakeCompressed(pVarying, 2);
	EXPECT_EQ(pVarying->Values().Count(), 0);
	EXPECT_TRUE(pVarying->HasSingleValue()); // keys 5 and 5: one value
	MakeCompressed(pVarying, 4);
	EXPECT_FALSE(pVarying->HasSingleValue());

	CDmeVector3LogLayer* pTwo = NewLog<Vec3D<float>>()->GetTypedLayer(0);
	MakeCompressed(pTwo, 2);
	LogBlockBuilder builder;
	builder.m_StepSize[0] = 1.0f;
	builder.m_Streams[0] = {0x02, 0x02, 0x00, 0x00, 0x01, 0x00}; // 0 then 1 unit apart: beyond 0.01
	pTwo->FindAttribute("compressed")->SetValue(builder.Build());
	EXPECT_FALSE(pTwo->HasSingleValue());
}

TEST_F(LogCompressedLayerTest, DecompressRestoresPlainValuesWithUndo)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("decompress.dmx");
	CDmeVector3LogLayer* pLayer = NewLog<Vec3D<float>>(file)->GetTypedLayer(0);
	ASSERT_NE(pLayer, nullptr);
	MakeCompressed(pLayer);
	const CUtlBinaryBlock block = pLayer->CompressedBlock();

	g_pDataModel->SetUndoEnabled(true);
	pLayer->Decompress();
	g_pDataModel->SetUndoEnabled(false);
	EXPECT_FALSE(pLayer->IsCompressed());
	EXPECT_EQ(pLayer->GetCompressedSize(), 0);
	ASSERT_EQ(pLayer->Values().Count(), 6);
	EXPECT_EQ(pLayer->Times().Count(), 6);
	EXPECT_EQ(pLayer->Values()[3], Vec3D<float>(4.5f, 2.0f, 3.0f));
	EXPECT_EQ(pLayer->Values()[5], Vec3D<float>(5.5f, 2.0f, 3.0f));

	g_pDataModel->Undo();
	EXPECT_TRUE(pLayer->IsCompressed());
	EXPECT_EQ(pLayer->CompressedBlock(), block);
	EXPECT_EQ(pLayer->Values().Count(), 0);

	// A plain layer: nothing to do, no undo step.
	g_pDataModel->Redo();
	ASSERT_FALSE(pLayer->IsCompressed());
	g_pDataModel->SetUndoEnabled(true);
	const bool couldUndo = g_pDataModel->CanUndo();
	pLayer->Decompress();
	g_pDataModel->SetUndoEnabled(false);
	EXPECT_EQ(g_pDataModel->CanUndo(), couldUndo);
	EXPECT_EQ(pLayer->Values().Count(), 6);
}

TEST_F(LogCompressedLayerTest, TypesWithoutACompressedFormReadPlaceholders)
{
	CDmeFloatLogLayer* pFloat = NewLog<float>()->GetTypedLayer(0);
	MakeCompressed(pFloat, 3);
	EXPECT_EQ(pFloat->GetKeyValueAt(1), 0.0f);
	EXPECT_EQ(pFloat->GetValue(DmeTime_t(5)), 0.0f);
	pFloat->Decompress();
	ASSERT_EQ(pFloat->Values().Count(), 3);
	EXPECT_EQ(pFloat->Values()[2], 0.0f);

	CDmeTimeLogLayer* pTime = NewLog<DmeTime_t>()->GetTypedLayer(0);
	MakeCompressed(pTime, 2);
	EXPECT_EQ(pTime->GetValue(DmeTime_t(5)), DMETIME_INVALID);
	pTime->Decompress();
	ASSERT_EQ(pTime->Values().Count(), 2);
	EXPECT_EQ(pTime->Values()[0], DMETIME_INVALID);

	CDmeColorLogLayer* pColor = NewLog<Color>()->GetTypedLayer(0);
	MakeCompressed(pColor, 2);
	pColor->Decompress();
	ASSERT_EQ(pColor->Values().Count(), 2);
	EXPECT_EQ(pColor->Values()[1], Color(0, 0, 0, 0));

	CDmeStringLogLayer* pString = NewLog<CUtlSymbolLarge>()->GetTypedLayer(0);
	MakeCompressed(pString, 2);
	pString->Decompress();
	ASSERT_EQ(pString->Values().Count(), 2);
	EXPECT_FALSE(pString->Values()[0].IsValid());

	VMatrix zero;
	std::memset(&zero, 0, sizeof(zero));
	CDmeVMatrixLogLayer* pMatrix = NewLog<VMatrix>()->GetTypedLayer(0);
	MakeCompressed(pMatrix, 2);
	EXPECT_EQ(pMatrix->GetKeyValueAt(0), zero);
}

namespace
{
// Keys every 100 ticks, two of them sharing a time, with values that need fine steps on some channels and coarse
// ones on others (x spans a few thousand units, z stays inside the span every block covers).
std::vector<std::pair<int, Vec3D<float>>> CompressedPlayVectorKeys()
{
	std::vector<std::pair<int, Vec3D<float>>> keys;
	for (int i = 0; i < 30; ++i)
	{
		const float f = static_cast<float>(i);
		keys.push_back({i == 12 ? 1100 : 100 * i, Vec3D<float>(f * f * 3.3f - 700.0f, (i % 4) * 0.37f, -f * 1.9f)});
	}
	return keys;
}

std::vector<std::pair<int, QuaternionStorage>> CompressedPlayRotationKeys()
{
	std::vector<std::pair<int, QuaternionStorage>> keys;
	for (int i = 0; i < 30; ++i)
	{
		const float f = static_cast<float>(i);
		keys.push_back({i == 12 ? 1100 : 100 * i, AnglesToQuaternion(QAngle(f * 4.0f - 50.0f, f * 11.0f, -f * 6.5f))});
	}
	return keys;
}

template <typename T>
bool CompressedPlaySameBits(const T& a, const T& b)
{
	return std::memcmp(&a, &b, sizeof(T)) == 0;
}
} // namespace

TEST_F(LogCompressedLayerTest, CompressedLayersPlayExactlyAsTheirDecompressedKeys)
{
	// What a compressed layer plays before, at, between and after its keys (equal times too) is what the same layer
	// plays once decompressed, bit for bit: the pair reads of playback and the whole-key decoding agree.
	auto check = [](auto* pLayer, const auto& keys) {
		using T = std::decay_t<decltype(keys[0].second)>;
		LogTest::SetKeys<T>(pLayer, keys);
		pLayer->Compress();
		ASSERT_TRUE(pLayer->IsCompressed());
		std::vector<T> played, stored;
		for (int t = -250; t <= 3200; t += 23)
			played.push_back(pLayer->GetValue(DmeTime_t(t)));
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
			stored.push_back(pLayer->GetKeyValueAt(i));
		pLayer->Decompress();
		ASSERT_FALSE(pLayer->IsCompressed());
		ASSERT_EQ(pLayer->Values().Count(), static_cast<int>(keys.size()));
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
			EXPECT_TRUE(CompressedPlaySameBits(pLayer->Values()[i], stored[static_cast<size_t>(i)])) << "key " << i;
		size_t k = 0;
		for (int t = -250; t <= 3200; t += 23, ++k)
			EXPECT_TRUE(CompressedPlaySameBits(pLayer->GetValue(DmeTime_t(t)), played[k])) << "time " << t;
	};
	check(NewLog<Vec3D<float>>()->GetTypedLayer(0), CompressedPlayVectorKeys());
	check(NewLog<QuaternionStorage>()->GetTypedLayer(0), CompressedPlayRotationKeys());
}

TEST_F(LogCompressedLayerTest, CompressedKeysStayWithinOneStepOfTheirValues)
{
	// Every channel of every key decodes to origin + q x step with q truncated toward zero: less than one step from
	// the value, and never beyond it as seen from the first key.
	CDmeVector3LogLayer* pLayer = NewLog<Vec3D<float>>()->GetTypedLayer(0);
	const auto keys = CompressedPlayVectorKeys();
	SetKeys<Vec3D<float>>(pLayer, keys);
	pLayer->Compress();
	ASSERT_TRUE(pLayer->IsCompressed());
	const CUtlBinaryBlock& block = pLayer->CompressedBlock();
	ASSERT_GE(block.Length(), 32);
	float steps[3];
	std::memcpy(steps, block.Get(), sizeof(steps));
	EXPECT_GT(steps[0], 128.0f / 32767.0f); // x needs a coarser step than the span every block covers
	EXPECT_FLOAT_EQ(steps[2], 128.0f / 32767.0f);
	for (size_t i = 0; i < keys.size(); ++i)
	{
		const Vec3D<float> decoded = pLayer->GetKeyValueAt(static_cast<int>(i));
		for (int c = 0; c < 3; ++c)
		{
			const float value = keys[i].second[c], origin = keys[0].second[c];
			EXPECT_LT(std::fabs(decoded[c] - value), steps[c]) << "key " << i << " channel " << c;
			EXPECT_LE(std::fabs(decoded[c] - origin), std::fabs(value - origin) + 1e-3f) << "key " << i;
		}
	}

	// Rotations: each decoded key stays within a small fraction of a degree of its rotation.
	CDmeQuaternionLogLayer* pRotations = NewLog<QuaternionStorage>()->GetTypedLayer(0);
	const auto rotations = CompressedPlayRotationKeys();
	SetKeys<QuaternionStorage>(pRotations, rotations);
	pRotations->Compress();
	ASSERT_TRUE(pRotations->IsCompressed());
	for (size_t i = 0; i < rotations.size(); ++i)
	{
		const QuaternionStorage decoded = pRotations->GetKeyValueAt(static_cast<int>(i));
		EXPECT_LT(QuaternionAngleBetween(decoded, rotations[i].second), 0.05f) << "key " << i;
	}
}
