// Pose-constraint sets for tests and fuzzing: the records in vectors, and the set that points into them.
#pragma once

#include <toolrenderutils/modellib/poseconstraintset.h>

#include <vector>

namespace modeltest
{
class CTestPoseConstraintSet
{
public:
	// Appends a chain of these nodes (pointing backwards when asked).
	void AddChain(const std::vector<uint16>& nodes, bool backwards = false);
	// The set over the records as they stand; valid until a record changes. The node count is the number of rest
	// transforms unless m_nNodeCountOverride is set; the axis-frame range is all of m_AxisFrames unless set.
	const CPoseConstraintSet& Get();

	std::vector<PoseTransform_t> m_RestTransforms;
	int32 m_nNodeCountOverride = -1;
	uint16 m_nCopyEnd = 0;
	uint16 m_nFirstSimulatedNode = 0;
	int32 m_nAxisFrameStart = -1;
	int32 m_nAxisFrameEnd = -1;
	std::vector<PoseConstraintAxisFrame_t> m_AxisFrames;
	std::vector<PoseConstraintOffsetFollow_t> m_OffsetFollows;
	std::vector<PoseConstraintWeightedOffset_t> m_WeightedOffsets;
	std::vector<PoseConstraintDropFollow_t> m_DropFollows;
	std::vector<PoseConstraintTwist_t> m_Twists;
	std::vector<uint16> m_TargetPositionNodes;
	std::vector<PoseConstraintFitPoint_t> m_FitPoints;
	std::vector<PoseConstraintPlacedOffset_t> m_PlacedOffsets;
	std::vector<PoseConstraintPassThrough_t> m_PassThroughs;
	std::vector<PoseConstraintFit_t> m_Fits;
	std::vector<PoseConstraintFollowOffset_t> m_FollowOffsets;
	std::vector<uint16> m_PositionCopyNodes;
	// Set by AddChain; a test may write the table directly (chain ends, then the node lists) with m_nChainCount.
	std::vector<uint16> m_ChainTable;
	std::vector<uint32> m_ChainDirectionBits;
	uint16 m_nChainCount = 0;

private:
	std::vector<std::vector<uint16>> m_Chains;
	std::vector<bool> m_ChainBackwards;
	std::vector<CUtlStringToken> m_NodeNames;
	CPoseConstraintSet m_Set;
};
} // namespace modeltest
