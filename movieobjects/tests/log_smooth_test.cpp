// Smoothing the values of a layer by a key radius and by a time radius, per value type; smoothing every layer of a
// log; and reducing a layer to the keys that reproduce it within a tolerance.
#include "logtestlayers.h"

#include <mathlib/quaternion.h>

#include <limits>
#include <vector>

namespace
{
class LogSmoothTest : public LogTest
{
protected:
	template <typename T>
	CDmeTypedLogLayer<T>* LayerWith(const std::vector<T>& values, int spacing = 10)
	{
		CDmeTypedLogLayer<T>* pLayer = NewLog<T>()->GetTypedLayer(0);
		std::vector<std::pair<int, T>> keys;
		for (size_t i = 0; i < values.size(); ++i)
			keys.emplace_back(static_cast<int>(i) * spacing, values[i]);
		SetKeys<T>(pLayer, keys);
		return pLayer;
	}
	template <typename T>
	static std::vector<T> ValuesOf(const CDmeTypedLogLayer<T>* pLayer)
	{
		const CUtlVector<T>& values = pLayer->Values().Get();
		return std::vector<T>(values.Base(), values.Base() + values.Count());
	}
};
} // namespace

TEST_F(LogSmoothTest, KeyRadiusWindowsShrinkTowardTheEnds)
{
	struct FloatRow
	{
		std::vector<float> in;
		int radius;
		std::vector<float> out;
	};
	const FloatRow floats[] = {
		{{0, 0, 3, 0, 0}, 1, {0, 1, 1, 1, 0}},
		{{0, 0, 3, 0, 0}, 2, {0, 1, 0.6f, 1, 0}},
		{{0, 0, 3, 0, 0}, 0, {0, 0, 3, 0, 0}},
		{{0, 0, 3, 0, 0}, -4, {0, 0, 3, 0, 0}}, // a negative radius smooths as 0
		{{-0.0f, 2}, 1, {0, 2}},
		{{}, 3, {}},
	};
	for (const FloatRow& row : floats)
	{
		CDmeFloatLogLayer* pLayer = LayerWith(row.in);
		pLayer->SmoothByKeyRadius(row.radius);
		const std::vector<float> out = ValuesOf(pLayer);
		ASSERT_EQ(out.size(), row.out.size());
		for (size_t i = 0; i < out.size(); ++i)
		{
			EXPECT_FLOAT_EQ(out[i], row.out[i]) << row.radius << " key " << i;
			EXPECT_FALSE(std::signbit(out[i])) << "a window of one starts its sum from +0";
		}
		EXPECT_EQ(pLayer->Times().Count(), static_cast<int>(row.in.size()));
	}

	// Types that don't average take the first value of the window.
	struct IntRow
	{
		int radius;
		std::vector<int> out;
	};
	const IntRow ints[] = {{1, {1, 1, 2, 3, 5}}, {5, {1, 1, 1, 3, 5}}};
	for (const IntRow& row : ints)
	{
		CDmeIntLogLayer* pLayer = LayerWith<int>({1, 2, 3, 4, 5});
		pLayer->SmoothByKeyRadius(row.radius);
		EXPECT_EQ(ValuesOf(pLayer), row.out) << row.radius;
	}

	CDmeColorLogLayer* pColor = LayerWith<Color>({{0, 0, 0, 0}, {0, 0, 0, 0}, {3, 1, 0, 0}, {0, 2, 0, 0}, {0, 2, 0, 0}});
	pColor->SmoothByKeyRadius(1);
	EXPECT_EQ(ValuesOf(pColor)[1], Color(1, 0, 0, 0));
	EXPECT_EQ(ValuesOf(pColor)[3], Color(1, 2, 0, 0)); // red 3/3, green 5/3 rounds to 2

	CDmeTimeLogLayer* pTime = LayerWith<DmeTime_t>({DmeTime_t(-1), DmeTime_t(-1), DmeTime_t(0)});
	pTime->SmoothByKeyRadius(1);
	EXPECT_EQ(ValuesOf(pTime)[1], DmeTime_t(0)); // -0.67 truncates toward zero

	CDmeVector3LogLayer* pVec = LayerWith<Vec3D<float>>({{0, 0, 0}, {3, 6, 9}, {0, 0, 0}});
	pVec->SmoothByKeyRadius(1);
	EXPECT_FLOAT_EQ(ValuesOf(pVec)[1].z, 3.0f);

	// Rotations average on the sphere; angles pass through quaternions even in a window of one.
	const QuaternionStorage turn(0, 0, 0.7071068f, 0.7071068f);
	CDmeQuaternionLogLayer* pQuat = LayerWith<QuaternionStorage>({{0, 0, 0, 1}, {0, 0, 0, 1}, turn});
	pQuat->SmoothByKeyRadius(1);
	EXPECT_NEAR(QuaternionAngleBetween(ValuesOf(pQuat)[1], AnglesToQuaternion(QAngle(0, 30, 0))), 0.0f, 0.5f);
	CDmeQAngleLogLayer* pAngles = LayerWith<QAngle>({QAngle(0, 350, 0)});
	pAngles->SmoothByKeyRadius(0);
	EXPECT_EQ(ValuesOf(pAngles)[0], QuaternionToAngles(AnglesToQuaternion(QAngle(0, 350, 0))));
}

TEST_F(LogSmoothTest, TimeRadiusAveragesThreeSamples)
{
	CDmeFloatLogLayer* pFloat = LayerWith<float>({0, 3, 0});
	pFloat->SmoothByTimeRadius(DmeTime_t(10));
	EXPECT_EQ(ValuesOf(pFloat), (std::vector<float>{0, 1, 0}));

	CDmeIntLogLayer* pInt = LayerWith<int>({1, 2, 3});
	pInt->SmoothByTimeRadius(DmeTime_t(10));
	EXPECT_EQ(ValuesOf(pInt), (std::vector<int>{1, 1, 3})); // the value one radius earlier

	// Before the first key the first value; after the last the last value: no extrapolation.
	CDmeFloatLogLayer* pEdges = LayerWith<float>({6, 0, 0, 9});
	pEdges->SmoothByTimeRadius(DmeTime_t(15));
	const std::vector<float> edges = ValuesOf(pEdges);
	EXPECT_FLOAT_EQ(edges[1], (6.0f + 0.0f + 4.5f) / 3.0f);
	EXPECT_FLOAT_EQ(edges[2], (3.0f + 0.0f + 9.0f) / 3.0f);

	for (int count : {0, 1, 2})
	{
		std::vector<float> values(count, 5.0f);
		if (count == 2)
			values[1] = -3.0f;
		CDmeFloatLogLayer* pShort = LayerWith(values);
		pShort->SmoothByTimeRadius(DmeTime_t(10));
		EXPECT_EQ(ValuesOf(pShort), values) << count;
	}
}

TEST_F(LogSmoothTest, LogSmoothsEachOfItsLayers)
{
	CDmeFloatLog* pLog = NewLog<float>();
	SetKeys<float>(pLog->GetTypedLayer(0), {{0, 0}, {10, 3}, {20, 0}});
	CDmeLogLayer* pTop = pLog->AddNewLayer(true);
	SetKeys<float>(pTop, {{0, 0}, {10, 6}, {20, 0}});
	// An entry that is no layer of this log's type is passed over.
	CDmeIntLogLayer* pForeign = NewFreeLayer<int>();
	SetKeys<int>(pForeign, {{0, 1}, {10, 2}, {20, 3}});
	CDmArrayAttributeOp<DmElementHandle_t>(pLog->FindAttribute("layers")).InsertBefore(1, pForeign->GetHandle());

	pLog->SmoothLayersByKeyRadius(1);
	EXPECT_EQ(ValuesOf(pLog->GetTypedLayer(0)), (std::vector<float>{0, 1, 0}));
	EXPECT_EQ(ValuesOf(static_cast<CDmeFloatLogLayer*>(pTop)), (std::vector<float>{0, 2, 0}));
	EXPECT_EQ(ValuesOf(pForeign), (std::vector<int>{1, 2, 3}));

	pLog->SmoothLayersByTimeRadius(DmeTime_t(10));
	EXPECT_FLOAT_EQ(ValuesOf(static_cast<CDmeFloatLogLayer*>(pTop))[1], 2.0f / 3.0f);
}

TEST_F(LogSmoothTest, SimplifyAddsTheWorstKeyFirst)
{
	// Keys at 0..4 seconds with values 0, 0, 1, 0, 0; the reduced layer starts with the two end keys.
	CDmeFloatLogLayer* pFull = LayerWith<float>({0, 0, 1, 0, 0}, 10000);
	CDmeFloatLogLayer* pReduced = NewFreeLayer<float>();
	SetKeys<float>(pReduced, {{0, 0.0f}, {40000, 0.0f}});
	pFull->SimplifyKeysRecursive(0.01f, 0, 4, pReduced);
	// The middle key goes in first; then the lines 0 -> 1 and 1 -> 0 miss the keys at 1 and 3 by 0.5.
	EXPECT_EQ(pReduced->Times().Count(), 5);
	EXPECT_EQ(ValuesOf(pReduced), (std::vector<float>{0, 0, 1, 0, 0}));

	// With a tolerance equal to the largest error nothing is added.
	CDmeFloatLogLayer* pSame = NewFreeLayer<float>();
	SetKeys<float>(pSame, {{0, 0.0f}, {40000, 0.0f}});
	pFull->SimplifyKeysRecursive(1.0f, 0, 4, pSame);
	EXPECT_EQ(pSame->Times().Count(), 2);

	// Equal errors: the later key wins, and the earlier then lies on the new line.
	CDmeFloatLogLayer* pTie = LayerWith<float>({0, 1, 1, 0}, 10000);
	CDmeFloatLogLayer* pTieReduced = NewFreeLayer<float>();
	SetKeys<float>(pTieReduced, {{0, 0.0f}, {30000, 0.0f}});
	pTie->SimplifyKeysRecursive(0.5f, 0, 3, pTieReduced);
	ASSERT_EQ(pTieReduced->Times().Count(), 3);
	EXPECT_EQ(pTieReduced->Times()[1], DmeTime_t(20000));

	// A negative tolerance takes every key, strings included (their error is always 0).
	CDmeStringLogLayer* pStrings =
		LayerWith<CUtlSymbolLarge>({DmInternString("a"), DmInternString("b"), DmInternString("c"), DmInternString("d")});
	CDmeStringLogLayer* pStringsReduced = NewFreeLayer<CUtlSymbolLarge>();
	SetKeys<CUtlSymbolLarge>(pStringsReduced, {{0, DmInternString("a")}, {30, DmInternString("d")}});
	pStrings->SimplifyKeysRecursive(-1.0f, 0, 3, pStringsReduced);
	EXPECT_EQ(pStringsReduced->Times().Count(), 4);
}

TEST_F(LogSmoothTest, SimplifyStopsWhenNoKeyCanBeMeasured)
{
	// NaN values measure no error at all; with a negative tolerance the range's own start was added again and again.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	CDmeFloatLogLayer* pFull = LayerWith<float>({0, nan, nan, 0}, 10000);
	CDmeFloatLogLayer* pReduced = NewFreeLayer<float>();
	SetKeys<float>(pReduced, {{0, 0.0f}, {30000, 0.0f}});
	pFull->SimplifyKeysRecursive(-1.0f, 0, 3, pReduced);
	EXPECT_EQ(pReduced->Times().Count(), 2);
}

TEST_F(LogSmoothTest, SimplifyReadsACompressedFullLayerInPlace)
{
	// A float layer has no compressed form: with a block its keys read 0, and the full layer stays as it is.
	CDmeFloatLogLayer* pFull = LayerWith<float>({5, 5, 5, 5}, 10000);
	CDmArrayAttributeOp<float>(pFull->FindAttribute("values")).RemoveAll();
	const uint8 bytes[4] = {1, 2, 3, 4};
	pFull->FindAttribute("compressed")->SetValue(CUtlBinaryBlock(bytes, 4));
	CDmeFloatLogLayer* pReduced = NewFreeLayer<float>();
	SetKeys<float>(pReduced, {{0, 1.0f}, {30000, 1.0f}});
	pFull->SimplifyKeysRecursive(0.1f, 0, 3, pReduced);
	EXPECT_EQ(ValuesOf(pReduced), (std::vector<float>{1, 0, 0, 1}));
	EXPECT_TRUE(pFull->IsCompressed());
}
