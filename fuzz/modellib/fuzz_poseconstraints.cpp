// Bytes describe a pose-constraint set: up to 511 nodes with rest transforms, and records of every kind whose node
// indices may lie past the node count, chain tables and fit ranges whose ends run backwards or past their arrays,
// raw floats (NaN and infinities included). The arrays are sized as a set's producer would size them from its own
// counts and ends; the set is solved over fuzzed input transforms, with and without a positions buffer.
#include "../common/fuzzbytereader.h"

#include <modeltestsupport/testposeconstraints.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
class CReader : public CFuzzByteReader
{
public:
	CReader(const uint8_t* data, size_t size) : CFuzzByteReader(data, size, 220) {}
	uint16 Node(int32 count) { return uint16(Small(count + 4)); }
	Vector Vec() { return Point(); }
	Quaternion Quat() { return Quaternion(Float(), Float(), Float(), Float()); }
	PoseTransform_t Transform() { return PoseTransform_t(Vec(), Float(), Quat()); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CReader in(data, size);
	modeltest::CTestPoseConstraintSet set;
	const int32 nodes = in.Byte() | ((in.Byte() & 1) << 8);
	for (int32 i = 0; i < nodes; ++i)
		set.m_RestTransforms.push_back(in.Small(4) ? PoseTransform_t(in.Vec(), 1.0f, Quaternion()) : in.Transform());
	set.m_nCopyEnd = uint16(in.Small(nodes + 8));
	set.m_nFirstSimulatedNode = uint16(in.Small(nodes + 8));

	const int32 axisFrames = in.Small(6);
	for (int32 i = 0; i < axisFrames; ++i)
	{
		PoseConstraintAxisFrame_t frame;
		frame.m_nNode = in.Node(nodes);
		frame.m_nSideFrom = in.Node(nodes);
		frame.m_nSideTo = in.Node(nodes);
		frame.m_nAxisFrom = in.Node(nodes);
		frame.m_nAxisTo = in.Node(nodes);
		frame.m_RotationOffset = in.Small(2) ? Quaternion() : in.Quat();
		set.m_AxisFrames.push_back(frame);
	}
	set.m_nAxisFrameStart = in.Small(axisFrames + 1);
	set.m_nAxisFrameEnd = in.Small(axisFrames + 1);
	for (int32 i = in.Small(5); i > 0; --i)
		set.m_OffsetFollows.push_back({in.Vec(), in.Node(nodes), in.Node(nodes)});
	for (int32 i = in.Small(5); i > 0; --i)
		set.m_WeightedOffsets.push_back({in.Node(nodes), in.Node(nodes), in.Vec(), in.Float()});
	for (int32 i = in.Small(5); i > 0; --i)
		set.m_DropFollows.push_back({in.Node(nodes), in.Node(nodes)});
	for (int32 i = in.Small(6); i > 0; --i)
		set.m_Twists.push_back({in.Node(nodes), in.Node(nodes), in.Float(), in.Float()});
	for (int32 i = in.Small(5); i > 0; --i)
		set.m_TargetPositionNodes.push_back(in.Node(nodes));
	for (int32 i = in.Small(5); i > 0; --i)
		set.m_PlacedOffsets.push_back({in.Vec(), in.Node(nodes), in.Node(nodes)});
	for (int32 i = in.Small(4); i > 0; --i)
	{
		PoseConstraintPassThrough_t passThrough;
		passThrough.m_nNode = in.Small(2) ? in.Node(nodes) : uint32(in.Byte()) << 24 | in.Byte();
		set.m_PassThroughs.push_back(passThrough);
	}
	for (int32 i = in.Small(5); i > 0; --i)
		set.m_PositionCopyNodes.push_back(in.Node(nodes));
	for (int32 i = in.Small(5); i > 0; --i)
		set.m_FollowOffsets.push_back({in.Vec(), in.Node(nodes), in.Node(nodes)});

	// Chains: the ends are fuzzed; the table holds what the last end claims.
	const uint16 chains = uint16(in.Small(5));
	if (chains > 0)
	{
		std::vector<uint16> ends;
		for (uint16 k = 0; k < chains; ++k)
			ends.push_back(uint16(in.Small(chains + 14)));
		set.m_ChainTable = ends;
		const size_t tableSize = std::max<size_t>(chains, ends.back());
		while (set.m_ChainTable.size() < tableSize)
			set.m_ChainTable.push_back(in.Node(nodes));
		set.m_ChainDirectionBits = {uint32(in.Byte())};
		set.m_nChainCount = chains;
	}

	// Fits: the ends are fuzzed; the points run to the last end.
	const int32 fits = in.Small(4);
	for (int32 f = 0; f < fits; ++f)
	{
		PoseConstraintFit_t fit;
		fit.m_vOffset = Vector4D(in.Float(), in.Float(), in.Float(), in.Float());
		fit.m_Rotation = in.Small(2) ? Quaternion() : in.Quat();
		fit.m_vRestCentroid = in.Vec();
		fit.m_nPointEnd = uint16(in.Small(12));
		fit.m_nTarget = in.Node(nodes);
		set.m_Fits.push_back(fit);
	}
	if (fits > 0)
	{
		for (int32 i = 0; i < set.m_Fits.back().m_nPointEnd; ++i)
			set.m_FitPoints.push_back({in.Float(), in.Node(nodes)});
	}

	std::vector<PoseTransform_t> input(size_t(std::max(nodes, 1)));
	for (int32 i = 0; i < nodes; ++i)
		input[size_t(i)] = in.Small(3) ? PoseTransform_t(in.Vec(), 1.0f, Quaternion()) : in.Transform();
	std::vector<PoseTransform_t> output(input.size());
	const float scale = in.Float();
	if (in.Small(2))
	{
		std::vector<Vector4D> positions(input.size());
		set.Get().Solve(scale, input.data(), output.data(), positions.data());
	}
	else
		set.Get().Solve(scale, input.data(), output.data());
	return 0;
}
