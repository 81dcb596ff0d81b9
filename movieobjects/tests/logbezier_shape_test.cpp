// The shape of the Bezier smoothing of a time selection: the curves leave the layer along its own tangent, so a
// layer that changes at a steady rate keeps its keys; a side of the selection left open holds the value of the far
// end of the hold.
#include "logstacktest.h"

#include <mathlib/quaternion.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
class LogBezierShapeTest : public LogStackTest
{
protected:
	// Keys every 100 ticks from -500 to 4500, a falloff of 1000 ticks on each side of a hold of 2000.
	const DmeTime_t m_Selection[4] = {DmeTime_t(0), DmeTime_t(1000), DmeTime_t(3000), DmeTime_t(4000)};

	// Fills a layer with ramp(t) at every key time, smooths it, and returns the largest distance of a key from the
	// ramp; keys outside the selection must come back exactly.
	template <typename T>
	float WorstDistanceFromRamp(
		const std::function<T(int)>& ramp, const std::function<float(const T&, const T&)>& distance)
	{
		CDmeTypedLogLayer<T>* pLayer = NewLog<T>()->GetTypedLayer(0);
		for (int t = -500; t <= 4500; t += 100)
			pLayer->SetKey(DmeTime_t(t), ramp(t), 0, false);
		pLayer->BezierSmoothUsingTimeSelection(0, pLayer->GetKeyCount() - 1, DmeTime_t(100), m_Selection, 1.0f, 7);
		float worst = 0.0f;
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
		{
			const int t = pLayer->GetKeyTime(i).GetTenthsOfMS();
			const T value = pLayer->GetKeyValueAt(i);
			if (t < 0 || t > 4000)
			{
				EXPECT_EQ(distance(value, ramp(t)), 0.0f) << "key outside the selection moved, at " << t;
			}
			worst = std::max(worst, distance(value, ramp(t)));
		}
		return worst;
	}
};
} // namespace

TEST_F(LogBezierShapeTest, SteadyLayersKeepTheirKeys)
{
	// The tangent at each outer edge and the middle of the hold lie on the ramp, so both curves do; what remains is
	// the rounding of curve times to whole ticks.
	using V = Vec3D<float>;
	auto floatRamp = [](int t) { return t / 1000.0f; };
	auto floatDistance = [](const float& a, const float& b) { return std::fabs(a - b); };
	auto vectorRamp = [](int t) { return V(t / 1000.0f, -t / 250.0f, 2.0f); };
	auto vectorDistance = [](const V& a, const V& b) {
		return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
	};
	EXPECT_LT(WorstDistanceFromRamp<float>(floatRamp, floatDistance), 0.005f);
	EXPECT_LT(WorstDistanceFromRamp<V>(vectorRamp, vectorDistance), 0.02f);

	// Ticks per second truncated, then whole ticks at every level of the curve.
	auto timeRamp = [](int t) { return DmeTime_t(3 * t); };
	auto timeDistance = [](const DmeTime_t& a, const DmeTime_t& b) {
		return static_cast<float>(std::abs(a.GetTenthsOfMS() - b.GetTenthsOfMS()));
	};
	EXPECT_LE(WorstDistanceFromRamp<DmeTime_t>(timeRamp, timeDistance), 12.0f);

	// A steady turn about one axis: the rotation's tangent is carried on by its own rate of turn.
	auto turnRamp = [](int t) { return AnglesToQuaternion(QAngle(0.0f, t / 100.0f, 0.0f)); };
	auto turnDistance = [](const QuaternionStorage& a, const QuaternionStorage& b) {
		return QuaternionAngleBetween(a, b);
	};
	auto angleRamp = [](int t) { return QAngle(0.0f, t / 100.0f, 0.0f); };
	auto angleDistance = [](const QAngle& a, const QAngle& b) {
		return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
	};
	EXPECT_LT(WorstDistanceFromRamp<QuaternionStorage>(turnRamp, turnDistance), 0.1f);
	EXPECT_LT(WorstDistanceFromRamp<QAngle>(angleRamp, angleDistance), 0.1f);
}

TEST_F(LogBezierShapeTest, AnOpenSideHoldsTheFarEndOfTheHold)
{
	// A ramp 0 .. 5 over keys every 50 ticks from 0 to 500.
	struct Row
	{
		const char* what;
		DmeTime_t selection[4];
		// Keys in [heldFrom, heldTo] take the held value, up to the first step of the curve that leaves it.
		int heldFrom, heldTo;
		int heldValueAt; // the time whose layer value is held
	};
	const Row rows[] = {
		{"no end", {DmeTime_t(0), DmeTime_t(100), DMETIME_MAXTIME, DMETIME_MAXTIME}, 100, 500, 100},
		{"no start", {DMETIME_MINTIME, DMETIME_MINTIME, DmeTime_t(400), DmeTime_t(500)}, 0, 400, 400},
	};
	for (const Row& row : rows)
	{
		CDmeFloatLogLayer* pLayer = NewLog<float>()->GetTypedLayer(0);
		for (int t = 0; t <= 500; t += 50)
			pLayer->SetKey(DmeTime_t(t), t / 100.0f, 0, false);
		pLayer->BezierSmoothUsingTimeSelection(0, pLayer->GetKeyCount() - 1, DmeTime_t(10), row.selection, 1.0f, 7);
		const float held = row.heldValueAt / 100.0f;
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
		{
			const int t = pLayer->GetKeyTime(i).GetTenthsOfMS();
			const float v = pLayer->GetKeyValueAt(i);
			if (t >= row.heldFrom && t <= row.heldTo)
			{
				EXPECT_NEAR(v, held, 0.005f) << row.what << " at " << t;
			}
			else
			{
				EXPECT_TRUE(v > std::min(held, t / 100.0f) - 1e-4f && v < std::max(held, t / 100.0f) + 1e-4f)
					<< row.what << ": the falloff key at " << t << " lies between its own value and the held one, got "
					<< v;
			}
		}
	}
}

TEST_F(LogBezierShapeTest, AKeyAtTheOpenStartTakesTheHoldEndWhereTheMaskSelects)
{
	// Without a start and without a falloff in, the curve begins at the minimum time with the value at the hold's
	// end; a key there takes it, even for a type that never mixes, and only when the mask selects anything. The keys
	// after it follow the curve whatever the mask, as a float has no components to leave out.
	const DmeTime_t selection[4] = {DMETIME_MINTIME, DMETIME_MINTIME, DmeTime_t(200), DmeTime_t(300)};
	struct Row
	{
		int mask;
		std::vector<int> ints;
		std::vector<float> floats;
	};
	const Row rows[] = {
		{0, {1, 2, 3, 4}, {1, 3, 3, 4}},
		{7, {3, 2, 3, 4}, {3, 3, 3, 4}},
		{1, {3, 2, 3, 4}, {3, 3, 3, 4}},
	};
	for (const Row& row : rows)
	{
		CDmeTypedLogLayer<int>* pInts = NewLog<int>()->GetTypedLayer(0);
		CDmeFloatLogLayer* pFloats = NewLog<float>()->GetTypedLayer(0);
		const int ticks[4] = {DMETIME_MINTIME.GetTenthsOfMS(), 100, 200, 300};
		for (int i = 0; i < 4; ++i)
		{
			pInts->SetKey(DmeTime_t(ticks[i]), i + 1, 0, false);
			pFloats->SetKey(DmeTime_t(ticks[i]), static_cast<float>(i + 1), 0, false);
		}
		pInts->BezierSmoothUsingTimeSelection(0, 3, DmeTime_t(10), selection, 1.0f, row.mask);
		pFloats->BezierSmoothUsingTimeSelection(0, 3, DmeTime_t(10), selection, 1.0f, row.mask);
		for (int i = 0; i < 4; ++i)
		{
			EXPECT_EQ(pInts->GetKeyValueAt(i), row.ints[i]) << "mask " << row.mask << ", int key " << i;
			EXPECT_NEAR(pFloats->GetKeyValueAt(i), row.floats[i], 0.01f) << "mask " << row.mask << ", float key " << i;
		}
	}
}

TEST_F(LogBezierShapeTest, AColourTangentOnlyEverRises)
{
	// A colour's tangent adds the rise of each channel over the first step, whatever the time, and never a fall. A
	// red ramp that rises is therefore bent below itself at the start, where the tangent is too shallow, and above
	// itself at the end, where seen from the end the ramp falls and the tangent stays flat; a falling ramp the
	// other way round. Green, blue and alpha hold still and stay as they are.
	struct Row
	{
		const char* what;
		int (*red)(int t);
		int inSign, outSign; // the side of the ramp the falloff keys land on: -1 below, +1 above
	};
	const Row rows[] = {
		{"rising", [](int t) { return t / 20; }, -1, +1},
		{"falling", [](int t) { return 200 - t / 20; }, +1, -1},
	};
	for (const Row& row : rows)
	{
		CDmeTypedLogLayer<Color>* pLayer = NewLog<Color>()->GetTypedLayer(0);
		for (int t = 0; t <= 4000; t += 100)
			pLayer->SetKey(DmeTime_t(t), Color(row.red(t), 30, 60, 255), 0, false);
		pLayer->BezierSmoothUsingTimeSelection(0, pLayer->GetKeyCount() - 1, DmeTime_t(100), m_Selection, 1.0f, 7);
		int furthestIn = 0, furthestOut = 0;
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
		{
			const int t = pLayer->GetKeyTime(i).GetTenthsOfMS();
			const Color c = pLayer->GetKeyValueAt(i);
			EXPECT_EQ(c.g(), 30) << row.what << " at " << t;
			EXPECT_EQ(c.b(), 60) << row.what << " at " << t;
			EXPECT_EQ(c.a(), 255) << row.what << " at " << t;
			const int off = c.r() - row.red(t);
			if (t > 0 && t < 1000)
			{
				EXPECT_GE(off * row.inSign, 0) << row.what << " falling in, at " << t;
				furthestIn = std::max(furthestIn, off * row.inSign);
			}
			if (t > 3000 && t < 4000)
			{
				EXPECT_GE(off * row.outSign, 0) << row.what << " falling out, at " << t;
				furthestOut = std::max(furthestOut, off * row.outSign);
			}
		}
		EXPECT_GE(furthestIn, 3) << row.what;
		EXPECT_GE(furthestOut, 2) << row.what;
	}
}
