// Copying layers: mirrored about a pivot (with curve types and recompression), the keys of a range, and copies
// with moved range edges.
#include "logtestlayers.h"

#include <logtestsupport/logcapture.h>
#include <mathlib/quaternion.h>

#include <cmath>
#include <vector>

namespace
{
using FloatKeys = std::vector<std::pair<int, float>>;

class LogCopyTest : public LogTest
{
protected:
	template <typename T>
	static std::vector<std::pair<int, T>> KeysOf(const CDmeTypedLogLayer<T>* pLayer)
	{
		std::vector<std::pair<int, T>> keys;
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
			keys.emplace_back(pLayer->GetKeyTime(i).GetTenthsOfMS(), pLayer->GetKeyValueAt(i));
		return keys;
	}
	static std::vector<int> CurveTypesOf(const CDmeLogLayer* pLayer)
	{
		std::vector<int> out;
		for (int i = 0; i < pLayer->CurveTypes().Count(); ++i)
			out.push_back(pLayer->CurveTypes()[i]);
		return out;
	}
};
} // namespace

TEST_F(LogCopyTest, ReversedLayerMirrorsTimesValuesAndCurveTypes)
{
	CDmeFloatLog* pLog = NewLog<float>();
	CDmeFloatLogLayer* pInput = pLog->GetTypedLayer(0);
	SetKeys<float>(pInput, {{10000, 1.0f}, {20000, 2.0f}, {40000, 3.0f}});
	pInput->SetInfinite(true, false);
	CDmeFloatLogLayer* pOut = NewFreeLayer<float>();

	pOut->CopyReversedLayer(pInput, DmeTime_t(50000));
	EXPECT_EQ(KeysOf(pOut), (FloatKeys{{10000, 3.0f}, {30000, 2.0f}, {40000, 1.0f}}));
	EXPECT_TRUE(pOut->IsLeftInfinite()); // the flags are copied as they are, not exchanged
	EXPECT_FALSE(pOut->IsRightInfinite());
	EXPECT_TRUE(CurveTypesOf(pOut).empty()); // no curve info on the input's log

	pOut->CopyReversedLayer(pInput, DmeTime_t(0));
	EXPECT_EQ(KeysOf(pOut), (FloatKeys{{-40000, 3.0f}, {-20000, 2.0f}, {-10000, 1.0f}}));

	// With a curve info and one curve type per key, the pairs are reversed with their keys, each unchanged.
	NewCurveInfo(pLog);
	SetCurveTypes(pInput, {0x0102, 0x0304, 0x0506});
	pOut->CopyReversedLayer(pInput, DmeTime_t(50000));
	EXPECT_EQ(CurveTypesOf(pOut), (std::vector<int>{0x0506, 0x0304, 0x0102}));
	// A curve type list that does not match the keys is not copied.
	SetCurveTypes(pInput, {0x0102});
	pOut->CopyReversedLayer(pInput, DmeTime_t(50000));
	EXPECT_TRUE(CurveTypesOf(pOut).empty());

	// The layer as its own input: read in full before it is rewritten.
	pOut->CopyReversedLayer(pOut, DmeTime_t(50000));
	EXPECT_EQ(KeysOf(pOut), (FloatKeys{{10000, 1.0f}, {20000, 2.0f}, {40000, 3.0f}}));
}

TEST_F(LogCopyTest, ReversedCompressedInputIsCompressedAgainWhenItFits)
{
	CDmeVector3LogLayer* pInput = NewLog<Vec3D<float>>()->GetTypedLayer(0);
	SetKeys<Vec3D<float>>(pInput, {{0, {0, 0, 0}}, {10, {1, 2, 3}}, {20, {2, 4, 6}}});
	pInput->Compress();
	ASSERT_TRUE(pInput->IsCompressed());
	CDmeVector3LogLayer* pOut = NewFreeLayer<Vec3D<float>>();
	pOut->CopyReversedLayer(pInput, DmeTime_t(20));
	EXPECT_TRUE(pOut->IsCompressed());
	pOut->Decompress();
	pInput->Decompress();
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(pOut->GetKeyTime(i).GetTenthsOfMS(), 10 * i);
		for (int c = 0; c < 3; ++c)
			EXPECT_NEAR(pOut->Values()[i][c], pInput->Values()[2 - i][c], 0.01f) << i;
	}

	// x of 0, 3200 and -200 fits the bound from the first key (step 3200 / 32767); mirrored, the first key is the
	// old last one and the span reaches about 3400 above it: the copy stays plain, with the warning.
	CDmeVector3LogLayer* pWide = NewLog<Vec3D<float>>()->GetTypedLayer(0);
	SetKeys<Vec3D<float>>(pWide, {{0, {0, 0, 0}}, {10, {3200, 0, 0}}, {20, {-200, 0, 0}}});
	pWide->Compress();
	ASSERT_TRUE(pWide->IsCompressed());
	CDmeVector3LogLayer* pWideOut = NewFreeLayer<Vec3D<float>>();
	testsupport::CLogCapture log;
	pWideOut->CopyReversedLayer(pWide, DmeTime_t(20));
	EXPECT_TRUE(log.Has("compression error would be too large")) << log.All();
	EXPECT_FALSE(pWideOut->IsCompressed());
	ASSERT_EQ(pWideOut->Values().Count(), 3);
	EXPECT_NEAR(pWideOut->Values()[0].x, -200.0f, 0.1f);
	EXPECT_NEAR(pWideOut->Values()[1].x, 3200.0f, 0.1f);
}

TEST_F(LogCopyTest, ReversedCompressedFloatInputCopiesZeros)
{
	CDmeFloatLogLayer* pInput = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pInput, {{0, 5.0f}, {10, 6.0f}});
	const uint8 junk[40] = {1};
	pInput->FindAttribute("compressed")->SetValue(CUtlBinaryBlock(junk, sizeof(junk)));
	CDmeFloatLogLayer* pOut = NewFreeLayer<float>();
	SetKeys<float>(pOut, {{0, 9.0f}});
	pOut->CopyReversedLayer(pInput, DmeTime_t(10));
	EXPECT_EQ(KeysOf(pOut), (FloatKeys{{0, 0.0f}, {10, 0.0f}}));
	EXPECT_FALSE(pOut->IsCompressed()); // a float layer has no compressed form to return to
}

TEST_F(LogCopyTest, PartialLayerTakesTheKeysOfTheRange)
{
	CDmeFloatLog* pLog = NewLog<float>();
	CDmeFloatLogLayer* pInput = pLog->GetTypedLayer(0);
	SetKeys<float>(pInput, {{0, 1.0f}, {10000, 2.0f}, {20000, 3.0f}, {30000, 4.0f}});
	CDmeFloatLogLayer* pOut = NewFreeLayer<float>();
	SetKeys<float>(pOut, {{5, 7.0f}});

	struct Case
	{
		int start, end;
		bool rebase;
		FloatKeys keys;
	};
	const Case cases[] = {
		{10000, 20000, true, {{0, 2.0f}, {10000, 3.0f}}},
		{10000, 20000, false, {{10000, 2.0f}, {20000, 3.0f}}},
		{-5, 0, false, {{0, 1.0f}}},
		{1, 9999, false, {}},
		{20000, 10000, false, {}},
	};
	for (const Case& c : cases)
	{
		const int last = pOut->CopyPartialLayer(pInput, DmeTime_t(c.start), DmeTime_t(c.end), c.rebase);
		EXPECT_EQ(KeysOf(pOut), c.keys) << c.start << ".." << c.end;
		EXPECT_EQ(pOut->GetLastKeyHint(), static_cast<int>(c.keys.size()) - 1) << c.start << ".." << c.end;
		EXPECT_EQ(last, static_cast<int>(c.keys.size()) - 1) << c.start << ".." << c.end;
	}

	// The layer as its own input changes nothing.
	pInput->CopyPartialLayer(pInput, DmeTime_t(10000), DmeTime_t(20000), true);
	EXPECT_EQ(pInput->GetKeyCount(), 4);
}

TEST_F(LogCopyTest, CopiesOfALayerWithFewerValuesThanTimesTakeOnlyTheKeysItPlays)
{
	// As a file can bring it: four times, two values. The layer plays its two keys and holds the second after them;
	// both copies take those two keys and play what the input plays, never a zero it does not hold.
	CDmeFloatLogLayer* pInput = NewLog<float>()->GetTypedLayer(0);
	CDmArrayAttributeOp<DmeTime_t>(pInput->FindAttribute("times")).CopyArray(
		std::vector<DmeTime_t>{DmeTime_t(0), DmeTime_t(10), DmeTime_t(20), DmeTime_t(30)}.data(), 4);
	CDmArrayAttributeOp<float>(pInput->FindAttribute("values")).CopyArray(std::vector<float>{1.0f, 2.0f}.data(), 2);

	CDmeFloatLogLayer* pPartial = NewFreeLayer<float>();
	EXPECT_EQ(pPartial->CopyPartialLayer(pInput, DmeTime_t(0), DmeTime_t(30), false), 1);
	EXPECT_EQ(KeysOf(pPartial), (FloatKeys{{0, 1.0f}, {10, 2.0f}}));

	CDmeFloatLogLayer* pReversed = NewFreeLayer<float>();
	pReversed->CopyReversedLayer(pInput, DmeTime_t(100));
	EXPECT_EQ(KeysOf(pReversed), (FloatKeys{{90, 2.0f}, {100, 1.0f}}));

	for (const int t : {0, 5, 10, 20, 30})
	{
		EXPECT_EQ(pPartial->GetValue(DmeTime_t(t)), pInput->GetValue(DmeTime_t(t))) << t;
		EXPECT_EQ(pReversed->GetValue(DmeTime_t(100 - t)), pInput->GetValue(DmeTime_t(t))) << t;
	}
}

TEST_F(LogCopyTest, CopiesIntoACompressedLayerLeaveItPlainWithTheNewKeysOnly)
{
	using VectorKeys = std::vector<std::pair<int, Vec3D<float>>>;
	const VectorKeys old = {{0, {9, 9, 9}}, {10, {8, 8, 8}}, {20, {7, 7, 7}}, {30, {6, 6, 6}}};
	CDmeVector3LogLayer* pInput = NewLog<Vec3D<float>>()->GetTypedLayer(0);
	SetKeys<Vec3D<float>>(pInput, {{100, {1, 2, 3}}, {200, {4, 5, 6}}});
	CDmeVector3LogLayer* pOut = NewFreeLayer<Vec3D<float>>();
	const auto compressOld = [&] {
		SetKeys<Vec3D<float>>(pOut, old);
		pOut->Compress();
		ASSERT_TRUE(pOut->IsCompressed());
	};

	// The old block goes: a plain input gives a plain copy holding the mirrored keys, not the old decoded ones.
	compressOld();
	pOut->CopyReversedLayer(pInput, DmeTime_t(300));
	EXPECT_FALSE(pOut->IsCompressed());
	EXPECT_EQ(KeysOf(pOut), (VectorKeys{{100, {4, 5, 6}}, {200, {1, 2, 3}}}));

	// A range copy decompresses first and then replaces every key; the destination keeps its own infinite flags.
	compressOld();
	pOut->SetInfinite(true, true);
	EXPECT_EQ(pOut->CopyPartialLayer(pInput, DmeTime_t(150), DmeTime_t(250), false), 0);
	EXPECT_FALSE(pOut->IsCompressed());
	EXPECT_EQ(KeysOf(pOut), (VectorKeys{{200, {4, 5, 6}}}));
	EXPECT_TRUE(pOut->IsLeftInfinite());
	EXPECT_TRUE(pOut->IsRightInfinite());

	// An input without keys empties the destination either way.
	CDmeVector3LogLayer* pEmpty = NewFreeLayer<Vec3D<float>>();
	compressOld();
	EXPECT_EQ(pOut->CopyPartialLayer(pEmpty, DmeTime_t(0), DmeTime_t(1000), true), -1);
	EXPECT_EQ(pOut->GetKeyCount(), 0);
	EXPECT_EQ(pOut->Values().Count(), 0);
	EXPECT_FALSE(pOut->IsCompressed());
	compressOld();
	pOut->CopyReversedLayer(pEmpty, DmeTime_t(0));
	EXPECT_EQ(pOut->GetKeyCount(), 0);
	EXPECT_EQ(pOut->Values().Count(), 0);
	EXPECT_EQ(pOut->CurveTypes().Count(), 0);
	EXPECT_FALSE(pOut->IsCompressed());
}

TEST_F(LogCopyTest, PartialLayerRebasesKeysFarFromTheRangeStartInTickArithmetic)
{
	// A range wider than the int range of ticks: the rebased time is the two's-complement difference, as the mirror
	// of a reversed copy is, not an overflowing int subtraction.
	CDmeFloatLogLayer* pInput = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pInput, {{-2000000000, 1.0f}, {0, 2.0f}, {2000000000, 3.0f}});
	CDmeFloatLogLayer* pOut = NewFreeLayer<float>();
	EXPECT_EQ(pOut->CopyPartialLayer(pInput, DmeTime_t(-2000000000), DmeTime_t(2000000000), true), 2);
	EXPECT_EQ(KeysOf(pOut), (FloatKeys{{0, 1.0f}, {2000000000, 2.0f}, {-294967296, 3.0f}}));

	pOut->CopyReversedLayer(pInput, DmeTime_t(2000000000));
	EXPECT_EQ(KeysOf(pOut), (FloatKeys{{0, 3.0f}, {2000000000, 2.0f}, {-294967296, 1.0f}}));
}

TEST_F(LogCopyTest, PartialLayerFromACompressedRotationDecodesIntoAPlainLayer)
{
	const float h = std::sqrt(0.5f);
	CDmeQuaternionLogLayer* pInput = NewLog<QuaternionStorage>()->GetTypedLayer(0);
	const std::vector<std::pair<int, QuaternionStorage>> keys = {
		{0, {0, 0, 0, 1}}, {10, {h, 0, 0, h}}, {20, {0, h, 0, h}}, {30, {0, 0, h, h}}};
	SetKeys<QuaternionStorage>(pInput, keys);
	pInput->Compress();
	ASSERT_TRUE(pInput->IsCompressed());
	CDmeQuaternionLogLayer* pOut = NewFreeLayer<QuaternionStorage>();
	pOut->CopyPartialLayer(pInput, DmeTime_t(10), DmeTime_t(30), false);
	EXPECT_FALSE(pOut->IsCompressed());
	ASSERT_EQ(pOut->Values().Count(), 3);
	for (int i = 0; i < 3; ++i)
		EXPECT_LT(QuaternionAngleBetween(pOut->Values()[i], keys[i + 1].second), 0.01f) << i;
}

TEST_F(LogCopyTest, MovedRangeEdges)
{
	CDmeFloatLogLayer* pFrom = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pFrom, {{0, 0.0f}, {100, 50.0f}, {200, 100.0f}});
	struct Case
	{
		int start, end, startOffset, endOffset, mask;
		FloatKeys keys;
	};
	const float bridge = 50.0f + (100.0f - 50.0f) * (20.0f / 120.0f);
	const Case cases[] = {
		// Range [100, 200], the head moved 20 ticks earlier, whole value.
		{100, 200, -20, 0, 1, {{-20, 0.0f}, {0, 10.0f}, {80, 50.0f}, {100, bridge}, {200, 100.0f}}},
		// The same with the mask 0: every value is the unedited curve at its time.
		{100, 200, -20, 0, 0, {{-20, 0.0f}, {0, 0.0f}, {80, 40.0f}, {100, 50.0f}, {200, 100.0f}}},
		// No offsets: head and tail keys are copied unchanged.
		{0, 200, 0, 0, 1, {{0, 0.0f}, {100, 50.0f}, {200, 100.0f}}},
	};
	for (const Case& c : cases)
	{
		CDmeFloatLogLayer* pTarget = NewFreeLayer<float>();
		pTarget->CopyKeysMovingRangeEdges(pFrom, DmeTime_t(c.start), DmeTime_t(c.end), DmeTime_t(c.startOffset),
			DmeTime_t(c.endOffset), c.mask);
		const FloatKeys got = KeysOf(pTarget);
		ASSERT_EQ(got.size(), c.keys.size()) << c.startOffset << " mask " << c.mask;
		for (size_t i = 0; i < got.size(); ++i)
		{
			EXPECT_EQ(got[i].first, c.keys[i].first) << i;
			EXPECT_FLOAT_EQ(got[i].second, c.keys[i].second) << i;
		}
	}

	// Inner keys take the bridge between the values at the range ends: 0 at time 5 between 0 and 0.
	CDmeFloatLogLayer* pPeak = NewLog<float>()->GetTypedLayer(0);
	SetKeys<float>(pPeak, {{0, 0.0f}, {5, 10.0f}, {10, 0.0f}});
	CDmeFloatLogLayer* pTarget = NewFreeLayer<float>();
	pTarget->CopyKeysMovingRangeEdges(pPeak, DmeTime_t(0), DmeTime_t(10), DmeTime_t(0), DmeTime_t(0), 1);
	EXPECT_EQ(KeysOf(pTarget), (FloatKeys{{0, 0.0f}, {5, 0.0f}, {10, 0.0f}}));

	// The target as its own source: nothing changes.
	pPeak->CopyKeysMovingRangeEdges(pPeak, DmeTime_t(0), DmeTime_t(10), DmeTime_t(-3), DmeTime_t(3), 1);
	EXPECT_EQ(KeysOf(pPeak), (FloatKeys{{0, 0.0f}, {5, 10.0f}, {10, 0.0f}}));
}

TEST_F(LogCopyTest, MovedRangeEdgesFollowTheComponentMask)
{
	CDmeVector3LogLayer* pFrom = NewLog<Vec3D<float>>()->GetTypedLayer(0);
	SetKeys<Vec3D<float>>(pFrom, {{0, {0, 0, 0}}, {100, {10, 20, 30}}, {200, {20, 40, 60}}});
	CDmeVector3LogLayer* pTarget = NewFreeLayer<Vec3D<float>>();
	// The tail moves 50 ticks later; with mask 2 only y follows the move.
	pTarget->CopyKeysMovingRangeEdges(pFrom, DmeTime_t(0), DmeTime_t(200), DmeTime_t(0), DmeTime_t(50), 2);
	// Key at 250: the moved tail key, y from the key (40), x and z the unedited curve at 250 (held last key).
	const int moved = pTarget->FindKey(DmeTime_t(250));
	ASSERT_GE(moved, 0);
	EXPECT_EQ(pTarget->GetKeyValueAt(moved), Vec3D<float>(20, 40, 60));
	// Key at 100, an inner key now in the bridge between (0,0,0) at 0 and (20,40,60) at 250: y takes 0.4 x 40.
	const int inner = pTarget->FindKey(DmeTime_t(100));
	ASSERT_GE(inner, 0);
	EXPECT_EQ(pTarget->GetKeyValueAt(inner).x, 10.0f);
	EXPECT_FLOAT_EQ(pTarget->GetKeyValueAt(inner).y, 16.0f);
	EXPECT_EQ(pTarget->GetKeyValueAt(inner).z, 30.0f);
}
