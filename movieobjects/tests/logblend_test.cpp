// A base layer blended toward a target layer inside a time selection into an output layer: base keys copied outside,
// every key time of either layer blended inside, resample times in curved falloffs, keys at the four bounds.
#include "logstacktest.h"

#include <mathlib/quaternion.h>

#include <algorithm>

namespace
{
constexpr int kBlendLinear = 6;

class LogBlendTest : public LogStackTest
{
protected:
	template <typename T>
	struct Layers
	{
		CDmeTypedLog<T>* log;
		CDmeTypedLogLayer<T>* base;
		CDmeTypedLogLayer<T>* target;
		CDmeTypedLogLayer<T>* output;
	};
	template <typename T>
	Layers<T> Make(const Keys<T>& base, const Keys<T>& target)
	{
		CDmeTypedLog<T>* pLog = NewLog<T>();
		Layers<T> layers{pLog, pLog->GetTypedLayer(0), PushLayer(pLog, target),
			static_cast<CDmeTypedLogLayer<T>*>(pLog->CreateDetachedLayer())};
		Fill(layers.base, base);
		return layers;
	}
	static LogTimeSelection Selection(int t0, int t1, int t2, int t3, float amount = 1.0f, int mask = 7)
	{
		LogTimeSelection s;
		s.SelectionTimes[0] = DmeTime_t(t0);
		s.SelectionTimes[1] = DmeTime_t(t1);
		s.SelectionTimes[2] = DmeTime_t(t2);
		s.SelectionTimes[3] = DmeTime_t(t3);
		s.FalloffInCurveType = s.FalloffOutCurveType = kBlendLinear;
		s.Amount = amount;
		s.ComponentMask = mask;
		s.Threshold = -1.0f; // no thinning: every blended key stays visible
		return s;
	}
	template <typename T>
	static std::vector<int> TicksOf(const CDmeTypedLogLayer<T>* pLayer)
	{
		std::vector<int> ticks;
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
			ticks.push_back(pLayer->GetKeyTime(i).GetTenthsOfMS());
		return ticks;
	}
	void TearDown() override { g_pDataModel->SetUndoEnabled(false); }
};
} // namespace

TEST_F(LogBlendTest, BlendsInsideAndCopiesTheBaseOutside)
{
	auto l = Make<float>({{-100, 0}, {50, 0}, {150, 0}, {400, 0}}, {{-50, 10}, {100, 10}, {150, 10}, {250, 10}, {500, 10}});
	Fill<float>(l.output, {{-500, 3.0f}, {700, 3.0f}});
	l.log->BlendLayersUsingTimeSelection(Selection(0, 100, 200, 300), l.base, l.target, l.output);
	// A time both layers hold is listed twice; target keys outside the selection never reach the output; the
	// output's former keys are gone.
	ExpectKeys(l.output, {{-100, 0}, {0, 0}, {50, 5}, {100, 10}, {150, 10}, {150, 10}, {200, 10}, {250, 5}, {300, 0},
							 {400, 0}});

	// Amount 0: the base everywhere. Amount 2: weights above 1 (0.5 x 2 = 1 at 50 and 250 takes the target).
	l.log->BlendLayersUsingTimeSelection(Selection(0, 100, 200, 300, 0.0f), l.base, l.target, l.output);
	for (const auto& [tick, value] : KeysOf(l.output))
		EXPECT_EQ(value, 0.0f) << tick;
	l.log->BlendLayersUsingTimeSelection(Selection(0, 100, 200, 300, 2.0f), l.base, l.target, l.output);
	EXPECT_EQ(KeysOf(l.output)[2], std::make_pair(50, 10.0f));
	EXPECT_EQ(KeysOf(l.output)[7], std::make_pair(250, 10.0f));
}

TEST_F(LogBlendTest, SelectionWithoutFalloffsStampsOneTickOutside)
{
	auto l = Make<float>({{-100, 0}, {400, 0}}, {{150, 10}});
	l.log->BlendLayersUsingTimeSelection(Selection(100, 100, 200, 200), l.base, l.target, l.output);
	ExpectKeys(l.output, {{-100, 0}, {99, 0}, {100, 10}, {150, 10}, {200, 10}, {201, 0}, {400, 0}});
	EXPECT_TRUE(l.output->CurveTypes().Count() == 0) << "no curve info: no curve types";
}

TEST_F(LogBlendTest, AnOpenSelectionStampsAtTheEndsOfTheTickRange)
{
	// A selection open on both sides has its stamps one tick outside the hold only as far as the tick range goes:
	// they land on the earliest and the latest time, never on the invalid time below the range, and the output's
	// span still reaches over every time.
	auto l = Make<float>({{-100, 0}, {400, 0}}, {{150, 10}});
	const int lo = DMETIME_MINTIME.GetTenthsOfMS(), hi = DMETIME_MAXTIME.GetTenthsOfMS();
	l.log->BlendLayersUsingTimeSelection(Selection(lo, lo, hi, hi, 0.5f), l.base, l.target, l.output);
	ExpectKeys(l.output, {{lo, 5}, {-100, 5}, {150, 5}, {400, 5}, {hi, 5}});
	EXPECT_EQ(l.output->GetBeginTime(), DMETIME_MINTIME);
	EXPECT_EQ(l.output->GetEndTime(), DMETIME_MAXTIME);
}

TEST_F(LogBlendTest, StepTypesNeverBlend)
{
	struct Row
	{
		float amount;
		int mask;
		int at150;
	};
	const Row rows[] = {{1.0f, 7, 7}, {1.0f, 1, 7}, {1.0f, 0, 1}, {0.5f, 7, 1}, {0.0f, 7, 1}};
	for (const Row& row : rows)
	{
		auto l = Make<int>({{-100, 1}, {400, 1}}, {{150, 7}});
		l.log->BlendLayersUsingTimeSelection(Selection(0, 100, 200, 300, row.amount, row.mask), l.base, l.target, l.output);
		// The stamps hold the base value even in the hold; only blended times at full weight take the target.
		EXPECT_EQ(KeysOf(l.output), (Keys<int>{{-100, 1}, {0, 1}, {100, 1}, {150, row.at150}, {200, 1}, {300, 1}, {400, 1}}))
			<< row.amount << " " << row.mask;
	}
}

TEST_F(LogBlendTest, FullWeightTakesTheSelectedComponents)
{
	using V = Vec3D<float>;
	auto l = Make<V>({{-100, V(0, 0, 0)}, {400, V(0, 0, 0)}}, {{150, V(4, 4, 4)}});
	l.log->BlendLayersUsingTimeSelection(Selection(0, 100, 200, 300, 1.0f, 5), l.base, l.target, l.output);
	const Keys<V> keys = KeysOf(l.output);
	ASSERT_EQ(keys.size(), 7u);
	EXPECT_EQ(keys[3], std::make_pair(150, V(4, 0, 4)));
	EXPECT_EQ(keys[2], std::make_pair(100, V(4, 0, 4))) << "the stamp mixes with the mask at any weight";

	auto q = Make<QuaternionStorage>({{-100, QuaternionStorage()}, {400, QuaternionStorage()}},
		{{150, AnglesToQuaternion(QAngle(10, 20, 30))}});
	q.log->BlendLayersUsingTimeSelection(Selection(0, 100, 200, 300, 1.0f, 2), q.base, q.target, q.output);
	const QuaternionStorage at150 = q.output->GetKeyValueAt(3);
	EXPECT_LT(QuaternionAngleBetween(at150, AnglesToQuaternion(QAngle(0, 20, 0))), 0.01f);
}

TEST_F(LogBlendTest, CurvedFalloffsAreResampled)
{
	auto l = Make<float>({{-100, 0}, {400, 0}}, {{150, 10}});
	LogTimeSelection s = Selection(0, 100, 200, 300);
	s.FalloffInCurveType = 4; // ease in and out
	s.FalloffOutCurveType = 4;
	s.ResampleInterval = DmeTime_t(25);
	l.log->BlendLayersUsingTimeSelection(s, l.base, l.target, l.output);
	EXPECT_EQ(TicksOf(l.output), (std::vector<int>{-100, 0, 25, 50, 75, 100, 150, 200, 225, 250, 275, 300, 400}));
	EXPECT_NEAR(l.output->GetKeyValueAt(3), 5.0f, 1e-4f) << "the curve passes the middle at half weight";
	EXPECT_LT(l.output->GetKeyValueAt(2), 2.5f) << "ease: slower than linear near the edge";

	// A step of no length adds no times (and does not loop): the key times alone are blended.
	s.ResampleInterval = DmeTime_t(0);
	l.log->BlendLayersUsingTimeSelection(s, l.base, l.target, l.output);
	EXPECT_EQ(TicksOf(l.output), (std::vector<int>{-100, 0, 100, 150, 200, 300, 400}));
}

TEST_F(LogBlendTest, OutputCurveTypesAndThinning)
{
	auto l = Make<int>({{-100, 1}, {400, 1}}, {{150, 7}});
	l.log->GetOrCreateCurveInfo()->SetDefaultCurveType(3);
	l.log->BlendLayersUsingTimeSelection(Selection(0, 100, 200, 300), l.base, l.target, l.output);
	ASSERT_EQ(l.output->GetKeyCount(), 7);
	const std::vector<int> expected = {3, 0, 0, 3, 0, 0, 3};
	ASSERT_EQ(l.output->CurveTypes().Count(), 7);
	for (int i = 0; i < 7; ++i)
		EXPECT_EQ(l.output->CurveTypes()[i], expected[i]) << i;

	// A null layer: nothing happens.
	l.log->BlendLayersUsingTimeSelection(Selection(0, 100, 200, 300), nullptr, l.target, l.output);
	l.log->BlendLayersUsingTimeSelection(Selection(0, 100, 200, 300), l.base, l.target, nullptr);
	EXPECT_EQ(l.output->GetKeyCount(), 7);

	// With a threshold the blended keys that add nothing are thinned before the stamps go in.
	auto f = Make<float>({{-100, 0}, {50, 0}, {400, 0}}, {{120, 0}, {150, 0}, {180, 0}});
	LogTimeSelection s = Selection(0, 100, 200, 300);
	f.log->BlendLayersUsingTimeSelection(s, f.base, f.target, f.output);
	const std::vector<int> unthinned = TicksOf(f.output);
	s.Threshold = 0.001f;
	f.log->BlendLayersUsingTimeSelection(s, f.base, f.target, f.output);
	const std::vector<int> thinned = TicksOf(f.output);
	EXPECT_LT(thinned.size(), unthinned.size());
	for (int stamp : {0, 100, 200, 300})
		EXPECT_NE(std::find(thinned.begin(), thinned.end(), stamp), thinned.end()) << stamp;
}

TEST_F(LogBlendTest, CompressedInputsAreReadThroughTheirDecodedKeys)
{
	using V = Vec3D<float>;
	auto l = Make<V>({{-200, V(1, 1, 1)}, {-100, V(2, 2, 2)}, {150, V(0, 0, 0)}, {400, V(3, 3, 3)}, {500, V(4, 4, 4)}},
		{{150, V(8, 8, 8)}});
	l.base->Compress();
	ASSERT_TRUE(l.base->IsCompressed());
	l.log->BlendLayersUsingTimeSelection(Selection(0, 100, 200, 300), l.base, l.target, l.output);
	EXPECT_TRUE(l.base->IsCompressed()) << "the inputs are only read";
	const Keys<V> keys = KeysOf(l.output);
	ASSERT_EQ(keys.size(), 10u);
	const int ticks[10] = {-200, -100, 0, 100, 150, 150, 200, 300, 400, 500};
	for (int i = 0; i < 10; ++i)
		EXPECT_EQ(keys[i].first, ticks[i]) << i;
	// Copied keys hold the decoded values, within a quantisation step.
	EXPECT_NEAR(keys[1].second.x, 2.0f, 0.004f);
	EXPECT_NEAR(keys[9].second.z, 4.0f, 0.004f);
	EXPECT_NEAR(keys[4].second.y, 8.0f, 0.004f) << "full weight takes the target";
}
