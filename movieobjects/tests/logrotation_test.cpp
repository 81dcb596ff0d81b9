// The rotation, colour, array and weight routines of the key tools.
#include "logtestlayers.h"

#include "src/dmelog_blend.h"

#include <mathlib/quaternion.h>

#include <cmath>
#include <vector>

namespace
{
QuaternionStorage Turn(float pitch, float yaw, float roll)
{
	return AnglesToQuaternion(QAngle(pitch, yaw, roll));
}

void ExpectSameRotation(const QuaternionStorage& a, const QuaternionStorage& b, float degrees = 0.01f)
{
	EXPECT_LT(QuaternionAngleBetween(a, b), degrees) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

class LogRotationTest : public LogTest
{
};
} // namespace

TEST(LogRotation, InterpolationFollowsTheShorterArc)
{
	const QuaternionStorage id;
	const QuaternionStorage yaw90 = Turn(0, 90, 0);
	QuaternionStorage out;
	InterpolateQuaternion(out, 0.0f, id, yaw90);
	ExpectSameRotation(out, id);
	InterpolateQuaternion(out, 1.0f, id, yaw90);
	ExpectSameRotation(out, yaw90);
	InterpolateQuaternion(out, 0.5f, id, yaw90);
	ExpectSameRotation(out, Turn(0, 45, 0), 0.05f);
	EXPECT_NEAR(QuaternionDot(out, out), 1.0f, 1e-5f);
	// A quaternion and its negation are one rotation: the blend stays on it.
	InterpolateQuaternion(out, 0.5f, yaw90, -yaw90);
	ExpectSameRotation(out, yaw90);
	// Two zero quaternions blend to the identity.
	InterpolateQuaternion(out, 0.3f, QuaternionStorage(0, 0, 0, 0), QuaternionStorage(0, 0, 0, 0));
	EXPECT_EQ(out, id);

	QAngle angles;
	InterpolateQAngle(angles, 0.5f, QAngle(0, 0, 0), QAngle(0, 90, 0));
	EXPECT_NEAR(angles.x, 0.0f, 0.05f);
	EXPECT_NEAR(angles.y, 45.0f, 0.05f);
	EXPECT_NEAR(angles.z, 0.0f, 0.05f);
}

TEST(LogRotation, NearnessAndAxisMerge)
{
	QuaternionStorage q = Turn(0, 30, 0), a = Turn(0, 30.5f, 0), b(0, 0, 0, 0);
	EXPECT_TRUE(IsNearEitherQuaternion(q, a, b));
	EXPECT_EQ(b, QuaternionStorage(0, 0, 0, 0)) << "b is not normalised when a is near";
	QuaternionStorage far = Turn(0, 40, 0), near = Turn(0, 30.5f, 0), q2 = Turn(0, 30, 0);
	EXPECT_TRUE(IsNearEitherQuaternion(q2, far, near));
	QuaternionStorage q3 = Turn(0, 30, 0), f1 = Turn(0, 40, 0), f2 = Turn(0, 20, 0);
	EXPECT_FALSE(IsNearEitherQuaternion(q3, f1, f2));
	QuaternionStorage q4 = Turn(0, 30, 0), nanA(NAN, 0, 0, 1), nanB(NAN, 0, 0, 1);
	EXPECT_FALSE(IsNearEitherQuaternion(q4, nanA, nanB)) << "an undefined angle is never near";

	const QuaternionStorage kept = Turn(10, 20, 30), edited = Turn(40, 50, 60);
	struct Row
	{
		int mask;
		QAngle expected;
	};
	const Row rows[] = {
		{7, QAngle(40, 50, 60)}, {0, QAngle(10, 20, 30)}, {1, QAngle(40, 20, 30)}, {2, QAngle(10, 50, 30)},
		{5, QAngle(40, 20, 60)},
	};
	for (const Row& row : rows)
	{
		QuaternionStorage out;
		MergeRotationAxes(out, kept, edited, row.mask);
		ExpectSameRotation(out, AnglesToQuaternion(row.expected), 0.05f);
	}
}

TEST(LogRotation, ExtrapolationCarriesTheRateOfTurn)
{
	const QuaternionStorage q0 = Turn(0, 10, 0);
	QuaternionStorage out;
	// No step, or no distance to go: q0 itself.
	ExtrapolateRotation(out, q0, Turn(0, 0, 0), Turn(0, 5, 0), DmeTime_t(0), DmeTime_t(10), DmeTime_t(10), DmeTime_t(30));
	EXPECT_EQ(out, q0);
	ExtrapolateRotation(out, q0, Turn(0, 0, 0), Turn(0, 5, 0), DmeTime_t(0), DmeTime_t(0), DmeTime_t(10), DmeTime_t(0));
	EXPECT_EQ(out, q0);
	// 5 degrees per 10 ticks about one axis, carried on for 30 ticks: 15 degrees further.
	ExtrapolateRotation(out, q0, Turn(0, 0, 0), Turn(0, 5, 0), DmeTime_t(0), DmeTime_t(0), DmeTime_t(10), DmeTime_t(30));
	ExpectSameRotation(out, Turn(0, 25, 0), 0.05f);
	// Part of a step: 25 ticks is two and a half steps.
	ExtrapolateRotation(out, q0, Turn(0, 0, 0), Turn(0, 5, 0), DmeTime_t(0), DmeTime_t(0), DmeTime_t(10), DmeTime_t(25));
	ExpectSameRotation(out, Turn(0, 22.5f, 0), 0.1f);
	// Toward an earlier target with a backward step.
	ExtrapolateRotation(out, q0, Turn(0, 5, 0), Turn(0, 0, 0), DmeTime_t(0), DmeTime_t(10), DmeTime_t(0), DmeTime_t(-20));
	ExpectSameRotation(out, Turn(0, 0, 0), 0.05f);
	// Equal samples: no turn.
	ExtrapolateRotation(out, q0, Turn(0, 7, 0), Turn(0, 7, 0), DmeTime_t(0), DmeTime_t(0), DmeTime_t(10), DmeTime_t(40));
	ExpectSameRotation(out, q0);
	// A step away from the target stops at the end of the tick range instead of looping on.
	ExtrapolateRotation(out, q0, Turn(0, 0, 0), Turn(0, 5, 0), DmeTime_t(0), DmeTime_t(0), DmeTime_t(-100000000),
		DmeTime_t(30));
	EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.w));
}

// One extrapolator asked for target after target gives, bit for bit, what one call per target gives: targets moving
// out step by step, repeated, inside one step, on a step's time, back toward the start (which the steps taken
// overshoot) and at the start, and the same with a backward step.
TEST(LogRotation, AnExtrapolatorAskedAgainGivesWhatOneCallGives)
{
	const QuaternionStorage q0 = Turn(0, 10, 0);
	const struct
	{
		const char* name;
		QuaternionStorage qa, qb;
		int ta, tb;
		std::vector<int> targets;
	} rows[] = {
		{"forward", Turn(0, 0, 0), Turn(3, 5, 1), 0, 7, {1, 6, 7, 7, 8, 20, 21, 100, 99, 40, 7, 0, 300, 500}},
		{"backward", Turn(0, 5, 0), Turn(2, 0, 4), 10, 0, {-1, -10, -10, -11, -95, -40, -200, 0, -250}},
		{"no step", Turn(0, 5, 0), Turn(0, 9, 0), 10, 10, {5, 50, -5}},
	};
	for (const auto& row : rows)
	{
		CRotationExtrapolator extrapolator(q0, row.qa, row.qb, DmeTime_t(0), DmeTime_t(row.ta), DmeTime_t(row.tb));
		for (const int target : row.targets)
		{
			QuaternionStorage once, again;
			ExtrapolateRotation(once, q0, row.qa, row.qb, DmeTime_t(0), DmeTime_t(row.ta), DmeTime_t(row.tb),
				DmeTime_t(target));
			extrapolator.At(again, DmeTime_t(target));
			EXPECT_EQ(again, once) << row.name << ", target " << target;
		}
	}
}

TEST(LogRotation, AveragesColoursAndWeights)
{
	QAngle mean(1, 2, 3);
	AverageAngles(mean, nullptr, nullptr, 0);
	EXPECT_EQ(mean, QAngle(0, 0, 0));
	const QAngle one[] = {QAngle(10, 20, 30)};
	AverageAngles(mean, one, nullptr, 1);
	EXPECT_NEAR(mean.x, 10.0f, 1e-3f);
	EXPECT_NEAR(mean.y, 20.0f, 1e-3f);
	EXPECT_NEAR(mean.z, 30.0f, 1e-3f);
	const QAngle two[] = {QAngle(0, 0, 0), QAngle(0, 60, 0)};
	const float weights[] = {2.0f, 1.0f};
	AverageAngles(mean, two, weights, 2);
	EXPECT_NEAR(mean.y, 20.0f, 0.05f);

	Color out;
	AddColorDifference(out, Color(250, 10, 0, 255), Color(0, 20, 0, 0), Color(10, 10, 5, 255));
	EXPECT_EQ(out, Color(255, 10, 5, 255));

	const std::vector<std::vector<float>> rows = {
		{1}, {0.5f, 0.5f}, {0.25f, 0.5f, 0.25f}, {0.125f, 0.375f, 0.375f, 0.125f},
		{1.0f / 1024, 10.0f / 1024, 45.0f / 1024, 120.0f / 1024, 210.0f / 1024, 252.0f / 1024, 210.0f / 1024,
			120.0f / 1024, 45.0f / 1024, 10.0f / 1024, 1.0f / 1024},
	};
	for (const std::vector<float>& row : rows)
	{
		std::vector<float> w(row.size(), -1.0f);
		ComputeBinomialWeights(w.data(), static_cast<int>(w.size()));
		EXPECT_EQ(w, row);
	}
	float lone = -1.0f;
	ComputeBinomialWeights(&lone, 0);
	EXPECT_EQ(lone, 1.0f);
}

TEST_F(LogRotationTest, ArrayRangesAreReplacedInPlace)
{
	CDmeTypedLogLayer<QAngle>* pLayer = NewLog<QAngle>()->GetTypedLayer(0);
	SetKeys<QAngle>(pLayer, {{0, QAngle(0, 0, 0)}, {1, QAngle(1, 0, 0)}, {2, QAngle(2, 0, 0)}, {3, QAngle(3, 0, 0)}});
	auto& values = const_cast<CDmArrayVar<QAngle>&>(pLayer->Values());
	auto xs = [&] {
		std::vector<float> out;
		for (int i = 0; i < values.Count(); ++i)
			out.push_back(values[i].x);
		return out;
	};
	const QAngle two[] = {QAngle(8, 0, 0), QAngle(9, 0, 0)};
	ReplaceArrayRange(values, 1, 2, two, 2);
	EXPECT_EQ(xs(), (std::vector<float>{0, 8, 9, 3}));
	const QAngle three[] = {QAngle(5, 0, 0), QAngle(6, 0, 0), QAngle(7, 0, 0)};
	ReplaceArrayRange(values, 1, 1, three, 3);
	EXPECT_EQ(xs(), (std::vector<float>{0, 5, 6, 7, 9, 3}));
	ReplaceArrayRange(values, 2, 3, three, 0);
	EXPECT_EQ(xs(), (std::vector<float>{0, 5, 3}));
	ReplaceArrayRange(values, 0, 3, three, 1);
	EXPECT_EQ(xs(), (std::vector<float>{5}));
}
