// The pose-constraint solver: derivation records, axis frames, chains, target positions, twists, placed offsets,
// best-fit frames and the records that follow them; sets that name nodes they do not have.
#include <toolrenderutils/modellib/poseconstraintset.h>

#include <modeltestsupport/testposeconstraints.h>
#include <modeltestsupport/transformchecks.h>

#include <gtest/gtest.h>

#include <cmath>
#include <pthread.h>
#include <vector>

namespace modellib_poseconstraints_test
{
using modeltest::At;
using modeltest::CTestPoseConstraintSet;
using modeltest::TransformsNear;

const float kHalfRoot = std::sqrt(0.5f);

PoseTransform_t Rotated(const Vector& position, const Quaternion& rotation, float scale = 1.0f)
{
	return PoseTransform_t(position, scale, rotation);
}

Quaternion AboutX(float degrees)
{
	const float half = degrees * 3.14159265358979f / 360.0f;
	return Quaternion(std::sin(half), 0.0f, 0.0f, std::cos(half));
}

// A set of count nodes whose rest transforms are the given positions (identity rotations).
CTestPoseConstraintSet MakeSet(const std::vector<Vector>& rest)
{
	CTestPoseConstraintSet set;
	for (const Vector& p : rest)
		set.m_RestTransforms.push_back(PoseTransform_t(p, 1.0f, Quaternion()));
	return set;
}

// Solves with every node copied from the input first.
std::vector<PoseTransform_t> SolveCopied(CTestPoseConstraintSet& set, std::vector<PoseTransform_t> input,
	float scale = 1.0f)
{
	set.m_nCopyEnd = uint16(input.size());
	std::vector<PoseTransform_t> output(input.size(), At(99, 99, 99));
	set.Get().Solve(scale, input.data(), output.data());
	return output;
}

TEST(PoseConstraints, DerivationRecords)
{
	CTestPoseConstraintSet set = MakeSet({{}, {}, {}, {}});
	set.m_OffsetFollows.push_back({Vector(1, 0, 0), 0, 1});
	set.m_WeightedOffsets.push_back({0, 2, Vector(1, 0, 0), 0.25f});
	set.m_DropFollows.push_back({0, 3});
	for (const float scale : {3.0f, 1.0f})
	{
		std::vector<PoseTransform_t> t = {At(1, 2, 3, 90, 2.0f), At(0, 0, 0), At(10, 0, 0, 0, 5.0f), At(0, 0, 0, 0, 4.0f)};
		set.Get().DeriveNodes(t.data(), scale);
		if (scale == 3.0f)
		{
			// The origin's scale 2 times its 90 turn of 3 units along x: 6 along y.
			EXPECT_TRUE(TransformsNear(t[1], At(1, 8, 3, 90)));
			// Three quarters of (1, 8, 3) and a quarter of (10, 0, 0); rotation and scale stay.
			EXPECT_TRUE(TransformsNear(t[2], At(3.25f, 6, 2.25f, 0, 5.0f)));
		}
		EXPECT_TRUE(TransformsNear(t[3], At(1, -18, 3, 90, 4.0f))) << "20 below, whatever the scale " << scale;
	}
}

TEST(PoseConstraints, ZeroNodesChangeNothing)
{
	CTestPoseConstraintSet set;
	set.m_OffsetFollows.push_back({Vector(1, 0, 0), 0, 0});
	set.m_DropFollows.push_back({0, 1});
	std::vector<PoseTransform_t> input = {At(1, 2, 3), At(4, 5, 6)};
	std::vector<PoseTransform_t> output = {At(7, 7, 7), At(8, 8, 8)};
	Vector4D positions[2] = {Vector4D(9, 9, 9, 9), Vector4D(9, 9, 9, 9)};
	set.Get().Solve(1.0f, input.data(), output.data(), positions);
	EXPECT_TRUE(TransformsNear(input[0], At(1, 2, 3)));
	EXPECT_TRUE(TransformsNear(input[1], At(4, 5, 6)));
	EXPECT_TRUE(TransformsNear(output[0], At(7, 7, 7)));
	EXPECT_EQ(positions[0].x, 9.0f);
}

TEST(PoseConstraints, SolveFillsTheGivenPositionsAfterDerivation)
{
	CTestPoseConstraintSet set = MakeSet({{}, {}});
	set.m_DropFollows.push_back({0, 1});
	std::vector<PoseTransform_t> input = {At(1, 2, 3), At(0, 0, 0)};
	std::vector<PoseTransform_t> output(2);
	Vector4D positions[2] = {Vector4D(9, 9, 9, 9), Vector4D(9, 9, 9, 9)};
	set.Get().Solve(1.0f, input.data(), output.data(), positions);
	EXPECT_EQ(positions[1].x, 1.0f);
	EXPECT_EQ(positions[1].y, -18.0f);
	EXPECT_EQ(positions[1].z, 3.0f);
	EXPECT_EQ(positions[1].w, 0.0f);
}

TEST(PoseConstraints, AxisFrames)
{
	// Axis from node 1 to node 2 (+z), side from node 1 to node 3 (+y once its z part is removed): the frame maps
	// +x to +y, +y to +z and +z to +x, a turn of 120 degrees about (1, 1, 1).
	const Quaternion cyclic(0.5f, 0.5f, 0.5f, 0.5f);
	struct Case_t
	{
		const char* m_pWhat;
		Vector m_vAxisTo;
		Vector m_vSideTo;
		Quaternion m_Offset;
		Quaternion m_Expected;
	};
	const Case_t cases[] = {
		{"frame", Vector(0, 0, 4), Vector(0, 3, 1), Quaternion(), cyclic},
		// (0.5, 0.5, 0.5, 0.5) (sqrt(1/2), 0, 0, sqrt(1/2)) = (sqrt(1/2), sqrt(1/2), 0, 0).
		{"with an offset on the right", Vector(0, 0, 4), Vector(0, 3, 1), AboutX(90), Quaternion(kHalfRoot, kHalfRoot, 0, 0)},
		{"no axis: +z", Vector(0, 0, 0), Vector(0, 3, 1), Quaternion(), cyclic},
	};
	for (const Case_t& c : cases)
	{
		CTestPoseConstraintSet set = MakeSet({{}, {}, {}, {}});
		PoseConstraintAxisFrame_t frame;
		frame.m_nNode = 0;
		frame.m_nAxisFrom = 1;
		frame.m_nAxisTo = 2;
		frame.m_nSideFrom = 1;
		frame.m_nSideTo = 3;
		frame.m_RotationOffset = c.m_Offset;
		set.m_AxisFrames.push_back(frame);
		const std::vector<PoseTransform_t> out =
			SolveCopied(set, {At(7, 7, 7, 30, 2.0f), At(0, 0, 0), Rotated(c.m_vAxisTo, Quaternion()), Rotated(c.m_vSideTo, Quaternion())});
		EXPECT_TRUE(TransformsNear(out[0], Rotated(Vector(7, 7, 7), c.m_Expected, 2.0f))) << c.m_pWhat;
	}

	// A side parallel to the axis: any perpendicular side, still a proper rotation that maps +y onto the axis.
	CTestPoseConstraintSet set = MakeSet({{}, {}, {}, {}});
	set.m_AxisFrames.push_back({0, {}, 1, 3, 1, 2, Quaternion()});
	const std::vector<PoseTransform_t> out = SolveCopied(set, {At(0, 0, 0), At(0, 0, 0), At(0, 0, 4), At(0, 0, 2)});
	const Quaternion& q = out[0].m_orientation;
	EXPECT_NEAR(QuaternionDot(q, q), 1.0f, 1e-5f);
	const Vector y = QuaternionRotate(q, Vector(0, 1, 0));
	EXPECT_NEAR(y.z, 1.0f, 1e-5f);
	EXPECT_NEAR(QuaternionRotate(q, Vector(1, 0, 0)).Dot(Vector(0, 0, 1)), 0.0f, 1e-5f);
	EXPECT_NEAR(QuaternionRotate(q, Vector(1, 0, 0)).Cross(y).Dot(QuaternionRotate(q, Vector(0, 0, 1))), 1.0f, 1e-5f)
		<< "right-handed";
}

TEST(PoseConstraints, Chains)
{
	const Quaternion xToY(0, 0, kHalfRoot, kHalfRoot), xToMinusY(0, 0, -kHalfRoot, kHalfRoot);
	const Quaternion xToZ(0, -kHalfRoot, 0, kHalfRoot), xToMinusZ(0, kHalfRoot, 0, kHalfRoot);
	const std::vector<PoseTransform_t> input = {At(0, 0, 0), At(0, 5, 0), At(0, 5, 5)};
	struct Case_t
	{
		const char* m_pWhat;
		std::vector<uint16> m_Nodes;
		bool m_bBackwards;
		uint16 m_nFirstSimulated;
		std::vector<PoseTransform_t> m_Expected;
	};
	const Case_t cases[] = {
		{"three nodes: each aimed at the next, the last turned like the one before",
			{0, 1, 2}, false, 0,
			{Rotated({0, 0, 0}, xToY), Rotated({0, 5, 0}, xToZ), Rotated({0, 5, 5}, xToZ)}},
		{"backwards", {0, 1, 2}, true, 0,
			{Rotated({0, 0, 0}, xToMinusY), Rotated({0, 5, 0}, xToMinusZ), Rotated({0, 5, 5}, xToMinusZ)}},
		{"two nodes: the last aimed along the same direction", {0, 1}, false, 0,
			{Rotated({0, 0, 0}, xToY), Rotated({0, 5, 0}, xToY), input[2]}},
		{"a fixed first node stays", {0, 1, 2}, false, 1,
			{input[0], Rotated({0, 5, 0}, xToZ), Rotated({0, 5, 5}, xToZ)}},
	};
	for (const Case_t& c : cases)
	{
		CTestPoseConstraintSet set = MakeSet({{}, {}, {}});
		set.AddChain(c.m_Nodes, c.m_bBackwards);
		set.m_nFirstSimulatedNode = c.m_nFirstSimulated;
		const std::vector<PoseTransform_t> out = SolveCopied(set, input);
		for (size_t i = 0; i < out.size(); ++i)
			EXPECT_TRUE(TransformsNear(out[i], c.m_Expected[i])) << c.m_pWhat << ", node " << i;
	}

	// Nodes that coincide keep their input rotations and positions.
	CTestPoseConstraintSet set = MakeSet({{}, {}, {}});
	set.AddChain({0, 1, 2});
	const std::vector<PoseTransform_t> together = {At(3, 3, 3, 30), At(3, 3, 3, 30), At(3, 3, 3.02f, 30)};
	const std::vector<PoseTransform_t> out = SolveCopied(set, together);
	for (size_t i = 0; i < out.size(); ++i)
		EXPECT_TRUE(TransformsNear(out[i], together[i])) << i;

	// Two chains: the second's nodes follow the first's in the table.
	CTestPoseConstraintSet two = MakeSet({{}, {}, {}, {}});
	two.AddChain({0, 1});
	two.AddChain({2, 3}, true);
	const std::vector<PoseTransform_t> both = SolveCopied(two, {At(0, 0, 0), At(0, 5, 0), At(0, 0, 0), At(0, 0, 5)});
	EXPECT_TRUE(TransformsNear(both[1], Rotated({0, 5, 0}, xToY)));
	EXPECT_TRUE(TransformsNear(both[3], Rotated({0, 0, 5}, xToMinusZ)));
}

TEST(PoseConstraints, TargetPositionsAndPlacedOffsets)
{
	CTestPoseConstraintSet set = MakeSet({{}, {}});
	set.m_TargetPositionNodes = {1};
	set.m_PlacedOffsets.push_back({Vector(1, 0, 0), 0, 1});
	std::vector<PoseTransform_t> input = {At(0, 0, 0, 90, 2.0f), At(5, 5, 0, 30, 3.0f)};
	std::vector<PoseTransform_t> output = {At(0, 0, 0, 90, 7.0f), At(1, 1, 1)};
	set.Get().Solve(1.0f, input.data(), output.data());
	EXPECT_TRUE(TransformsNear(output[1], At(5, 5, 0, 30, 3.0f))) << "the input's rotation and scale at its position";
	// Node 1's position minus node 0's 90 turn of the offset times node 0's input scale 2.
	EXPECT_TRUE(TransformsNear(output[0], At(5, 3, 0, 90, 7.0f))) << "the scale lane stays";
}

TEST(PoseConstraints, TwistConstraints)
{
	// Node 1 rests 10 along +x of node 0: its rest axis towards node 0 is -x.
	struct Case_t
	{
		const char* m_pWhat;
		Quaternion m_ReferenceRotation;
		Vector m_vNode;
		Quaternion m_NodeRotation;
		float m_flTwist, m_flSwing;
		Quaternion m_Expected;
	};
	const Quaternion aboutZ90(0, 0, kHalfRoot, kHalfRoot);
	const Case_t cases[] = {
		// Moved to +y of the reference: the full target swings the rest axis onto the new direction.
		{"full target", Quaternion(), Vector(0, 10, 0), Quaternion(), 1, 1, aboutZ90},
		{"nothing kept of it", Quaternion(), Vector(0, 10, 0), AboutX(30), 0, 0, AboutX(30)},
		{"twist only: a swing is dropped", Quaternion(), Vector(0, 10, 0), Quaternion(), 1, 0, Quaternion()},
		{"swing only", Quaternion(), Vector(0, 10, 0), Quaternion(), 0, 1, aboutZ90},
		// The reference turned about the axis carries node 1 with it: a pure twist.
		{"twist kept", AboutX(90), Vector(10, 0, 0), Quaternion(), 1, 0, AboutX(90)},
		{"twist dropped", AboutX(90), Vector(10, 0, 0), Quaternion(), 0, 1, Quaternion()},
		{"half the twist", AboutX(90), Vector(10, 0, 0), Quaternion(), 0.5f, 0, AboutX(45)},
		{"half of both", AboutX(90), Vector(10, 0, 0), Quaternion(), 0.5f, 0.5f, AboutX(45)},
	};
	for (const Case_t& c : cases)
	{
		CTestPoseConstraintSet set = MakeSet({{0, 0, 0}, {10, 0, 0}});
		set.m_Twists.push_back({1, 0, c.m_flTwist, c.m_flSwing});
		const std::vector<PoseTransform_t> out =
			SolveCopied(set, {Rotated({0, 0, 0}, c.m_ReferenceRotation), Rotated(c.m_vNode, c.m_NodeRotation, 2.0f)});
		EXPECT_TRUE(TransformsNear(out[1], Rotated(c.m_vNode, c.m_Expected, 2.0f), 2e-4f)) << c.m_pWhat;
	}

	// Without a reference the full target is the input rotation; the output's own rotation is what is kept.
	CTestPoseConstraintSet set = MakeSet({{0, 0, 0}});
	set.m_Twists.push_back({0, 0, 1, 1});
	std::vector<PoseTransform_t> input = {At(1, 2, 3, 60)};
	std::vector<PoseTransform_t> output = {At(0, 0, 0, 10)};
	set.Get().Solve(1.0f, input.data(), output.data());
	EXPECT_TRUE(TransformsNear(output[0], At(1, 2, 3, 60)));
	set.m_Twists[0] = {0, 0, 0, 0};
	output = {At(0, 0, 0, 10)};
	set.Get().Solve(1.0f, input.data(), output.data());
	EXPECT_TRUE(TransformsNear(output[0], At(1, 2, 3, 10)));
}

TEST(PoseConstraints, BestFitFrames)
{
	// Four points at rest turned 90 about z and moved 5 along x; node 4 is placed by the fit.
	CTestPoseConstraintSet set = MakeSet({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}});
	for (uint16 n = 0; n < 4; ++n)
		set.m_FitPoints.push_back({1.0f, n});
	PoseConstraintFit_t fit;
	fit.m_vOffset = Vector4D(1, 0, 0, 123);
	fit.m_vRestCentroid = Vector(0.25f, 0.25f, 0.25f);
	fit.m_nPointEnd = 4;
	fit.m_nTarget = 4;
	set.m_Fits.push_back(fit);
	std::vector<PoseTransform_t> out =
		SolveCopied(set, {At(5, 1, 0), At(4, 0, 0), At(5, 0, 1), At(5, 0, 0), At(0, 0, 0, 0, 3.0f)});
	// Centroid (4.75, 0.25, 0.25), turned 90; the offset times node 4's scale 3 along the turned x.
	EXPECT_TRUE(TransformsNear(out[4], At(4.75f, 3.25f, 0.25f, 90, 3.0f), 1e-3f));

	// Points that coincide: no rotation, at their centroid.
	out = SolveCopied(set, {At(2, 2, 2), At(2, 2, 2), At(2, 2, 2), At(2, 2, 2), At(0, 0, 0, 40, 3.0f)});
	EXPECT_TRUE(TransformsNear(out[4], At(5, 2, 2, 0, 3.0f)));

	// Then position copies and follow offsets.
	set.m_PositionCopyNodes = {0};
	set.m_FollowOffsets.push_back({Vector(0, 1, 0), 4, 3});
	out = SolveCopied(set, {At(2, 2, 2, 0, 6.0f), At(2, 2, 2), At(2, 2, 2), At(2, 2, 2), At(0, 0, 0, 90, 3.0f)});
	EXPECT_TRUE(TransformsNear(out[0], At(2, 2, 2, 0, 6.0f)));
	// Node 4 at (5, 2, 2) unrotated with scale 3: one unit of +y scaled 3; the scale lane is node 4's input scale.
	EXPECT_TRUE(TransformsNear(out[3], At(5, 5, 2, 0, 3.0f)));
}

TEST(PoseConstraints, FitRangesAreClampedToTheFitPoints)
{
	// Two points, but the first fit claims five: its range is cut to the two, and the second fit, whose end lies
	// below, is left without points and skipped.
	CTestPoseConstraintSet set = MakeSet({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
	set.m_FitPoints = {{1.0f, 0}, {1.0f, 1}};
	PoseConstraintFit_t first;
	first.m_nPointEnd = 5;
	first.m_nTarget = 2;
	PoseConstraintFit_t second;
	second.m_nPointEnd = 2;
	second.m_nTarget = 3;
	set.m_Fits = {first, second};
	const std::vector<PoseTransform_t> out = SolveCopied(set, {At(2, 2, 2), At(2, 2, 2), At(0, 0, 0), At(7, 7, 7, 30)});
	EXPECT_TRUE(TransformsNear(out[2], At(2, 2, 2)));
	EXPECT_TRUE(TransformsNear(out[3], At(7, 7, 7, 30)));
}

TEST(PoseConstraints, FitsWhosePointsCarryNoWeightAreSkipped)
{
	// Points that weigh nothing have no centroid: the target keeps its input instead of taking a position and
	// rotation that are no numbers. Weights that cancel out weigh nothing as well.
	struct Case_t
	{
		const char* m_pName;
		float m_flFirst, m_flSecond;
	};
	const Case_t cases[] = {{"zero weights", 0.0f, 0.0f}, {"weights that cancel", 2.0f, -2.0f}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CTestPoseConstraintSet set = MakeSet({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}});
		set.m_FitPoints = {{c.m_flFirst, 0}, {c.m_flSecond, 1}};
		PoseConstraintFit_t fit;
		fit.m_nPointEnd = 2;
		fit.m_nTarget = 2;
		set.m_Fits.push_back(fit);
		const std::vector<PoseTransform_t> out = SolveCopied(set, {At(3, 0, 0), At(4, 1, 0), At(7, 7, 7, 30)});
		EXPECT_TRUE(TransformsNear(out[2], At(7, 7, 7, 30)));
	}
}

TEST(PoseConstraints, RecordsNamingMissingNodesAreSkipped)
{
	// Two nodes and records that name nodes 3 to 9; the arrays hold exactly two transforms.
	CTestPoseConstraintSet set = MakeSet({{0, 0, 0}, {1, 0, 0}});
	set.m_OffsetFollows.push_back({Vector(1, 0, 0), 0, 5});
	set.m_WeightedOffsets.push_back({7, 1, Vector(1, 0, 0), 0.5f});
	set.m_DropFollows.push_back({1, 9});
	set.m_AxisFrames.push_back({3, {}, 0, 1, 0, 1, Quaternion()});
	set.AddChain({0, 4});
	set.m_TargetPositionNodes = {6};
	set.m_Twists.push_back({8, 0, 1, 1});
	set.m_Twists.push_back({0, 8, 1, 1});
	set.m_PlacedOffsets.push_back({Vector(1, 0, 0), 0, 9});
	PoseConstraintPassThrough_t passThrough;
	passThrough.m_nNode = 4;
	set.m_PassThroughs.push_back(passThrough);
	set.m_FitPoints = {{1.0f, 7}};
	PoseConstraintFit_t fit;
	fit.m_nPointEnd = 1;
	fit.m_nTarget = 1;
	set.m_Fits.push_back(fit);
	fit.m_nTarget = 3;
	set.m_Fits.push_back(fit);
	set.m_PositionCopyNodes = {3};
	set.m_FollowOffsets.push_back({Vector(1, 0, 0), 0, 5});
	set.m_FollowOffsets.push_back({Vector(1, 0, 0), 6, 0});
	set.m_nCopyEnd = 40;

	std::vector<PoseTransform_t> input = {At(0, 0, 0, 20), At(1, 0, 0, 40)};
	std::vector<PoseTransform_t> output(2);
	set.Get().Solve(1.0f, input.data(), output.data());
	EXPECT_TRUE(TransformsNear(output[0], At(0, 0, 0, 20)));
	EXPECT_TRUE(TransformsNear(output[1], At(1, 0, 0, 40)));
}

TEST(PoseConstraints, ChainRangesOutsideTheTableAreSkipped)
{
	// Chain 0 claims to end at 10 but the table ends with the last chain's end, 4; chain 1 then runs backwards.
	CTestPoseConstraintSet set = MakeSet({{}, {}, {}});
	set.m_ChainTable = {10, 4, 0, 1};
	set.m_ChainDirectionBits = {0};
	set.m_nChainCount = 2;
	const std::vector<PoseTransform_t> input = {At(0, 0, 0), At(0, 5, 0), At(0, 5, 5)};
	const std::vector<PoseTransform_t> out = SolveCopied(set, input);
	for (size_t i = 0; i < out.size(); ++i)
		EXPECT_TRUE(TransformsNear(out[i], input[i])) << i;
}

struct LargeSolve_t
{
	CTestPoseConstraintSet* m_pSet;
	std::vector<PoseTransform_t>* m_pInput;
	std::vector<PoseTransform_t>* m_pOutput;
};

void* RunLargeSolve(void* argument)
{
	auto* solve = static_cast<LargeSolve_t*>(argument);
	solve->m_pSet->Get().Solve(1.0f, solve->m_pInput->data(), solve->m_pOutput->data());
	return nullptr;
}

TEST(PoseConstraints, ManyNodesKeepTheirPositionsOnTheHeap)
{
	// 60,000 nodes need 960,000 bytes of positions: on a 256 KiB stack they must not live there.
	constexpr int kNodes = 60000;
	CTestPoseConstraintSet set;
	set.m_RestTransforms.assign(kNodes, PoseTransform_t());
	set.m_nCopyEnd = kNodes;
	set.m_TargetPositionNodes = {kNodes - 1};
	std::vector<PoseTransform_t> input(kNodes, At(1, 2, 3));
	input[kNodes - 1] = At(4, 5, 6, 30);
	std::vector<PoseTransform_t> output(kNodes);
	LargeSolve_t solve{&set, &input, &output};

	pthread_attr_t attributes;
	pthread_attr_init(&attributes);
	pthread_attr_setstacksize(&attributes, 256 * 1024);
	pthread_t thread;
	ASSERT_EQ(pthread_create(&thread, &attributes, &RunLargeSolve, &solve), 0);
	pthread_join(thread, nullptr);
	pthread_attr_destroy(&attributes);
	EXPECT_TRUE(TransformsNear(output[0], At(1, 2, 3)));
	EXPECT_TRUE(TransformsNear(output[kNodes - 1], At(4, 5, 6, 30)));
}

TEST(PoseConstraints, SymmetricEigenDecomposition)
{
	// A^T A of this A is diag(9, 4, 1) conjugated by a turn about z: the sweeps find the eigenvalues.
	const float c = std::cos(0.3f), s = std::sin(0.3f);
	// A = R diag(3, 2, 1) with R a turn of 0.3 rad about z: A^T A = diag(9, 4, 1).
	const float a[3][3] = {{3 * c, -2 * s, 0}, {3 * s, 2 * c, 0}, {0, 0, 1}};
	CSymmetricEigen3x3 eigen;
	eigen.Init(a);
	EXPECT_NEAR(eigen.m_a11, 9.0f, 1e-5f);
	EXPECT_NEAR(eigen.m_a22, 4.0f, 1e-5f);
	EXPECT_NEAR(eigen.m_a21, 0.0f, 1e-5f);

	// B = M^T diag(9, 4, 1) M for a turn M about x: the rotation found undoes it.
	const float cx = std::cos(0.5f), sx = std::sin(0.5f);
	const float b[3][3] = {{3, 0, 0}, {0, 2 * cx, -2 * sx}, {0, 1 * sx, 1 * cx}};
	eigen.Init(b);
	EXPECT_GT(eigen.JacobiSweeps(6, 1.1920929e-7f), 0);
	const float values[3] = {eigen.m_a11, eigen.m_a22, eigen.m_a33};
	EXPECT_NEAR(values[0], 9.0f, 1e-3f);
	EXPECT_NEAR(values[1], 4.0f, 1e-3f);
	EXPECT_NEAR(values[2], 1.0f, 1e-3f);
	EXPECT_NEAR(eigen.m_a21, 0.0f, 1e-3f);
	EXPECT_NEAR(eigen.m_a31, 0.0f, 1e-3f);
	EXPECT_NEAR(eigen.m_a32, 0.0f, 1e-3f);
	// The eigenvector of 4 is column 1 of the rotation: b's second column direction, (0, cos, sin).
	float e[3][3];
	QuaternionToMatrix3x3(eigen.m_Rotation, e);
	EXPECT_NEAR(std::fabs(e[1][1]), cx, 1e-3f);
	EXPECT_NEAR(std::fabs(e[2][1]), sx, 1e-3f);

	// Already diagonal: one sweep, no turn (the quaternion is only scaled by the estimated reciprocal lengths).
	const float d[3][3] = {{3, 0, 0}, {0, 2, 0}, {0, 0, 1}};
	eigen.Init(d);
	EXPECT_EQ(eigen.JacobiSweeps(6, 1.1920929e-7f), 1);
	EXPECT_EQ(eigen.m_Rotation.x, 0.0f);
	EXPECT_EQ(eigen.m_Rotation.y, 0.0f);
	EXPECT_EQ(eigen.m_Rotation.z, 0.0f);
	EXPECT_NEAR(std::fabs(eigen.m_Rotation.w), 1.0f, 1e-3f);
	EXPECT_EQ(eigen.m_a11, 9.0f);
}

TEST(PoseConstraints, NormalisationFallsBackForShortQuaternions)
{
	const Quaternion fallback(0, 0, kHalfRoot, kHalfRoot);
	const Quaternion unit = NormalizeQuaternionOr(Quaternion(0, 0, 0, 2), fallback);
	EXPECT_NEAR(unit.w, 1.0f, 1e-6f);
	const Quaternion length200th = NormalizeQuaternionOr(Quaternion(0, 0, 0, 1.0f / 200.0f), fallback);
	EXPECT_NEAR(length200th.w, 1.0f, 1e-5f) << "1/200 is longer than 1/255";
	EXPECT_EQ(NormalizeQuaternionOr(Quaternion(0, 0, 0, 1.0f / 300.0f), fallback), fallback);
	EXPECT_EQ(NormalizeQuaternionOr(Quaternion(0, 0, 0, 0), fallback), fallback);
	EXPECT_EQ(NormalizeQuaternionOr(Quaternion(0, 0, 0, std::nan("")), fallback), fallback);
}

TEST(PoseConstraints, BasisAndAiming)
{
	// Each branch of the conversion: the identity, turns of 180 about x, y and z.
	struct Case_t
	{
		Vector m_Rows[3];
		Quaternion m_Expected;
	};
	const Case_t cases[] = {
		{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Quaternion()},
		{{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, Quaternion(1, 0, 0, 0)},
		{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, Quaternion(0, 1, 0, 0)},
		{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, Quaternion(0, 0, 1, 0)},
		{{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, Quaternion(0.5f, 0.5f, 0.5f, 0.5f)},
	};
	for (const Case_t& c : cases)
	{
		const Quaternion q = QuaternionFromBasis(c.m_Rows[0], c.m_Rows[1], c.m_Rows[2]);
		EXPECT_NEAR(std::fabs(QuaternionDot(q, c.m_Expected)), 1.0f, 1e-6f);
	}

	const PoseTransform_t node = At(1, 1, 1, 0, 2.0f);
	EXPECT_EQ(AimNodeAlong(node, Vector(0, 0.03f, 0), Vector(9, 9, 9)), node) << "too short";
	EXPECT_TRUE(TransformsNear(AimNodeAlong(node, Vector(0, 0.031f, 0), Vector(9, 9, 9)), At(9, 9, 9, 90, 2.0f)));
}
} // namespace modellib_poseconstraints_test
