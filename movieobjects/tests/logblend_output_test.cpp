// Blends written key by key into an output layer: two layers, three layers, and the top layer of a log faded into a
// lower one.
#include "logstacktest.h"

namespace
{
constexpr int kBlendOutputLinear = 6;

class LogBlendOutputTest : public LogStackTest
{
protected:
	static LogTimeSelection Selection(float amount = 1.0f, int mask = 7)
	{
		LogTimeSelection s;
		const int ticks[4] = {0, 100, 200, 300};
		for (int i = 0; i < 4; ++i)
			s.SelectionTimes[i] = DmeTime_t(ticks[i]);
		s.FalloffInCurveType = s.FalloffOutCurveType = kBlendOutputLinear;
		s.Amount = amount;
		s.ComponentMask = mask;
		s.Threshold = -1.0f;
		return s;
	}
	template <typename T>
	CDmeTypedLogLayer<T>* Detached(CDmeTypedLog<T>* pLog, const Keys<T>& keys)
	{
		auto* pLayer = static_cast<CDmeTypedLogLayer<T>*>(pLog->CreateDetachedLayer());
		Fill(pLayer, keys);
		return pLayer;
	}
};
} // namespace

TEST_F(LogBlendOutputTest, TwoLayersMixByType)
{
	// Amount 0.5 without falloff: halves, rounded to even for colours and toward zero for times.
	CDmeTypedLog<Color>* pColors = NewLog<Color>();
	auto* out = Detached<Color>(pColors, {});
	pColors->BlendTwoLayers(Detached<Color>(pColors, {{50, Color(1, 2, 0, 0)}}),
		Detached<Color>(pColors, {{50, Color(2, 3, 0, 0)}}), out, Selection(0.5f), false, false, false, DmeTime_t(0));
	EXPECT_EQ(KeysOf(out), (Keys<Color>{{50, Color(2, 2, 0, 0)}}));

	CDmeTypedLog<DmeTime_t>* pTimes = NewLog<DmeTime_t>();
	auto* outTimes = Detached<DmeTime_t>(pTimes, {});
	pTimes->BlendTwoLayers(Detached<DmeTime_t>(pTimes, {{50, DmeTime_t(0)}, {60, DmeTime_t(0)}}),
		Detached<DmeTime_t>(pTimes, {{50, DmeTime_t(3)}, {60, DmeTime_t(-3)}}), outTimes, Selection(0.5f), false, false,
		false, DmeTime_t(0));
	EXPECT_EQ(KeysOf(outTimes), (Keys<DmeTime_t>{{50, DmeTime_t(1)}, {60, DmeTime_t(-1)}}));

	// Step types write the first layer's values; amount 0 writes the first layer's values for a float.
	CDmeTypedLog<int>* pInts = NewLog<int>();
	auto* outInts = Detached<int>(pInts, {});
	pInts->BlendTwoLayers(Detached<int>(pInts, {{50, 1}}), Detached<int>(pInts, {{50, 9}, {150, 9}}), outInts,
		Selection(), true, true, true, DmeTime_t(0));
	EXPECT_EQ(KeysOf(outInts), (Keys<int>{{0, 1}, {50, 1}, {100, 1}, {150, 1}, {200, 1}, {300, 1}}));

	CDmeFloatLog* pFloats = NewLog<float>();
	auto* outFloats = Detached<float>(pFloats, {});
	pFloats->BlendTwoLayers(Detached<float>(pFloats, {{0, 2}, {300, 2}}), Detached<float>(pFloats, {{50, 9}, {150, 9}}),
		outFloats, Selection(0.0f), true, true, true, DmeTime_t(0));
	ExpectKeys(outFloats, {{0, 2}, {50, 2}, {100, 2}, {150, 2}, {200, 2}, {300, 2}});
}

TEST_F(LogBlendOutputTest, TwoLayersWalkFirstThenSecondThenBounds)
{
	CDmeFloatLog* pLog = NewLog<float>();
	auto* a = Detached<float>(pLog, {{-50, 0}, {50, 0}, {150, 0}, {400, 0}});
	auto* b = Detached<float>(pLog, {{50, 10}, {250, 10}, {350, 10}});
	auto* out = Detached<float>(pLog, {{-10, 7}, {60, 7}, {500, 7}});
	pLog->BlendTwoLayers(a, b, out, Selection(), true, true, false, DmeTime_t(0));
	// The first key written (50) drops the output's keys from there on; the second layer's key at 50 overwrites the
	// value; falloffs weight the mix.
	ExpectKeys(out, {{-10, 7}, {50, 5}, {150, 10}, {250, 5}});

	// An offset moves the second layer's keys and samples the first layer where they came from.
	auto* shifted = Detached<float>(pLog, {});
	pLog->BlendTwoLayers(a, b, shifted, Selection(), false, false, true, DmeTime_t(10));
	ExpectKeys(shifted, {{0, 10}, {60, 10}, {100, 10}, {200, 10}, {260, 10}, {300, 10}});
}

// The second layer's keys go in among the keys written from the first, each at its place in time, whichever of
// the two lies ahead; a key on a written time takes the new value.
TEST_F(LogBlendOutputTest, KeysOfTheSecondLayerGoInAmongTheFirstLayersKeys)
{
	CDmeFloatLog* pLog = NewLog<float>();
	auto* a = Detached<float>(pLog, {{0, 0}, {100, 0}, {200, 0}, {300, 0}});
	auto* b = Detached<float>(pLog, {{50, 10}, {100, 20}, {250, 40}});
	auto* out = Detached<float>(pLog, {});
	pLog->BlendTwoLayers(a, b, out, Selection(0.5f), true, false, false, DmeTime_t(0));
	ExpectKeys(out, {{0, 5}, {50, 5}, {100, 10}, {200, 50.0f / 3}, {250, 20}, {300, 20}});

	// Three layers: the keys of B and of C interleave with each other and with those of the base.
	auto* outThree = Detached<float>(pLog, {});
	pLog->BlendThreeLayers(Detached<float>(pLog, {{0, 0}, {120, 0}, {300, 0}}), Detached<float>(pLog, {{50, 10}, {150, 10}}),
		Detached<float>(pLog, {{100, 30}, {160, 30}}), outThree, Selection(0.5f), true, DmeTime_t(0));
	ExpectKeys(outThree, {{0, 0}, {50, 10}, {100, 20}, {120, 20}, {150, 20}, {160, 20}, {300, 0}});
}

// An output that is one of the inputs reads back each key as soon as it is written: the second key of the second
// layer mixes with the first layer as the first write left it.
TEST_F(LogBlendOutputTest, AnOutputThatIsAnInputReadsBackEachWrittenKey)
{
	CDmeFloatLog* pLog = NewLog<float>();
	auto* a = Detached<float>(pLog, {{0, 0}, {100, 0}});
	auto* b = Detached<float>(pLog, {{50, 10}, {75, 10}});
	pLog->BlendTwoLayers(a, b, a, Selection(0.5f), false, false, false, DmeTime_t(0));
	// At 75 the first layer plays 2.5, halfway between the key written at 50 (5) and the key at 100 (0).
	ExpectKeys(a, {{0, 0}, {50, 5}, {75, 6.25f}, {100, 0}});

	// Three layers written into their base, over the right falloff (weights 0.8 at 220 and 0.4 at 260): at 260 the
	// base plays 8, halfway between the key written at 220 (16) and the key at 300; C's keys then move the base as
	// B's left it.
	auto* base = Detached<float>(pLog, {{0, 0}, {300, 0}});
	auto* bc = Detached<float>(pLog, {{220, 20}, {260, 20}});
	pLog->BlendThreeLayers(base, bc, bc, base, Selection(0.5f), false, DmeTime_t(0));
	ExpectKeys(base, {{0, 0}, {220, 19.2f}, {260, 15.68f}, {300, 0}});
}

TEST_F(LogBlendOutputTest, UnselectedComponentsComeFromTheBaseLayer)
{
	using V = Vec3D<float>;
	CDmeTypedLog<V>* pLog = NewLog<V>();
	Fill<V>(pLog->GetTypedLayer(0), {{0, V(100, 200, 300)}});
	auto* out = Detached<V>(pLog, {});
	pLog->BlendTwoLayers(Detached<V>(pLog, {{50, V(1, 1, 1)}}), Detached<V>(pLog, {{50, V(5, 5, 5)}}), out,
		Selection(1.0f, 1), false, false, false, DmeTime_t(0));
	EXPECT_EQ(KeysOf(out), (Keys<V>{{50, V(5, 200, 300)}}));

	// Without a live base layer the mix stands as it is.
	CDmeTypedLog<V>* pBare = NewLog<V>();
	auto* pFirst = Detached<V>(pBare, {{50, V(1, 1, 1)}});
	auto* pSecond = Detached<V>(pBare, {{50, V(5, 5, 5)}});
	auto* bareOut = Detached<V>(pBare, {});
	pBare->RemoveTopLayer();
	ASSERT_EQ(pBare->GetNumLayers(), 0);
	pBare->BlendTwoLayers(pFirst, pSecond, bareOut, Selection(1.0f, 1), false, false, false, DmeTime_t(0));
	EXPECT_EQ(KeysOf(bareOut), (Keys<V>{{50, V(5, 1, 1)}}));
}

TEST_F(LogBlendOutputTest, ThreeLayersMoveTheBaseTowardTheMixOfTwo)
{
	CDmeFloatLog* pLog = NewLog<float>();
	auto* out = Detached<float>(pLog, {});
	pLog->BlendThreeLayers(Detached<float>(pLog, {{50, 0}}), Detached<float>(pLog, {{50, 10}, {150, 10}}),
		Detached<float>(pLog, {{50, 20}, {400, 20}}), out, Selection(0.5f), true, DmeTime_t(0));
	// B and C mix by the amount (15); the base moves toward that by the weight alone (0.5 at 50, 1 at 150).
	ExpectKeys(out, {{50, 7.5f}, {150, 15}});

	pLog->BlendThreeLayers(nullptr, out, out, out, Selection(), true, DmeTime_t(0));
	ExpectKeys(out, {{50, 7.5f}, {150, 15}});
}

TEST_F(LogBlendOutputTest, TopLayerFadesIntoTheLowerLayer)
{
	CDmeFloatLog* pLog = NewLog<float>();
	Fill<float>(pLog->GetTypedLayer(0), {{0, 0}, {1000, 0}});
	CDmeFloatLogLayer* pTop = PushLayer<float>(pLog, {{-100, 10}, {150, 10}, {400, 10}});
	pTop->SetInfinite(true, true);

	// Refused: a lower index at or above the top, a negative resample interval.
	LogTimeSelection refused = Selection();
	refused.ResampleInterval = DmeTime_t(-1);
	pLog->BlendTopLayerWithLayer(refused, 0);
	pLog->BlendTopLayerWithLayer(Selection(), 1);
	pLog->BlendTopLayerWithLayer(Selection(), -1);
	ExpectKeys(pTop, {{-100, 10}, {150, 10}, {400, 10}});

	pLog->BlendTopLayerWithLayer(Selection(), 0);
	ExpectKeys(pTop, {{0, 0}, {100, 10}, {150, 10}, {200, 10}, {300, 0}});
	EXPECT_FALSE(pTop->IsLeftInfinite() || pTop->IsRightInfinite());
	EXPECT_EQ(pTop->CurveTypes().Count(), 0);
	EXPECT_FLOAT_EQ(pLog->GetValue(DmeTime_t(50)), 5.0f);
	EXPECT_FLOAT_EQ(pLog->GetValue(DmeTime_t(400)), 0.0f) << "outside the selection the lower layer plays";

	// A log of one layer is left alone.
	CDmeFloatLog* pSingle = NewLog<float>();
	Fill<float>(pSingle->GetTypedLayer(0), {{0, 4}});
	pSingle->BlendTopLayerWithLayer(Selection(), 0);
	ExpectKeys(pSingle->GetTypedLayer(0), {{0, 4}});
}
