/*
 * Builds a pose constraint set from plain vectors that a test fills in. AddChain packs the chains
 * into one flat table plus direction bits, and Get points the set at the vectors' storage and
 * fills in the counts. The set borrows that storage, so Get has to be called again after a vector
 * or a chain changes.
 */
#include <modeltestsupport/testposeconstraints.h>

namespace modeltest
{
void CTestPoseConstraintSet::AddChain(const std::vector<uint16>& nodes, bool backwards)
{
	m_Chains.push_back(nodes);
	m_ChainBackwards.push_back(backwards);
	// The table is rebuilt from scratch on each call, because one more chain shifts every stored
	// end by one slot.
	const uint16 count = uint16(m_Chains.size());
	m_ChainTable.clear();
	// The ends come first and count from the start of the table. Chains of 3 and 2 nodes give ends
	// 5 and 7, followed by the five nodes; the first chain starts at slot 2, the second at slot 5.
	uint16 end = count;
	for (const std::vector<uint16>& chain : m_Chains)
	{
		end = uint16(end + chain.size());
		m_ChainTable.push_back(end);
	}
	for (const std::vector<uint16>& chain : m_Chains)
		m_ChainTable.insert(m_ChainTable.end(), chain.begin(), chain.end());
	// One bit per chain, rounded up to whole words: 33 chains take two words, and chain 32 is bit
	// 0 of the second.
	m_ChainDirectionBits.assign((count + 31) / 32, 0u);
	for (uint16 k = 0; k < count; ++k)
	{
		if (m_ChainBackwards[k])
			m_ChainDirectionBits[k / 32] |= 1u << (k % 32);
	}
	m_nChainCount = count;
}

const CPoseConstraintSet& CTestPoseConstraintSet::Get()
{
	CPoseConstraintSet& set = m_Set;
	// A negative override means the count follows the rest transforms; zero is a real override.
	set.m_nNodeCount = uint16(m_nNodeCountOverride >= 0 ? m_nNodeCountOverride : int32(m_RestTransforms.size()));
	set.m_pRestTransforms = m_RestTransforms.data();
	set.m_nCopyEnd = m_nCopyEnd;
	set.m_nFirstSimulatedNode = m_nFirstSimulatedNode;
	set.m_nChainCount = m_nChainCount;
	set.m_nAxisFrameStart = uint16(m_nAxisFrameStart >= 0 ? m_nAxisFrameStart : 0);
	// A negative end means the range runs to the last axis frame.
	set.m_nAxisFrameEnd = uint16(m_nAxisFrameEnd >= 0 ? m_nAxisFrameEnd : int32(m_AxisFrames.size()));
	set.m_nOffsetFollowCount = uint16(m_OffsetFollows.size());
	set.m_nWeightedOffsetCount = uint16(m_WeightedOffsets.size());
	set.m_nDropFollowCount = uint16(m_DropFollows.size());
	set.m_nTargetPositionCount = uint16(m_TargetPositionNodes.size());
	set.m_nPassThroughCount = uint16(m_PassThroughs.size());
	set.m_nPlacedOffsetCount = int32(m_PlacedOffsets.size());
	set.m_pChainTable = m_ChainTable.data();
	// Sized from the count after the override, so the name array has as many entries as the set
	// claims nodes.
	m_NodeNames.assign(set.m_nNodeCount, CUtlStringToken());
	set.m_pNodeNames = m_NodeNames.data();
	set.m_pAxisFrames = m_AxisFrames.data();
	set.m_pOffsetFollows = m_OffsetFollows.data();
	set.m_pWeightedOffsets = m_WeightedOffsets.data();
	set.m_pDropFollows = m_DropFollows.data();
	set.m_nTwistCount = int32(m_Twists.size());
	set.m_pTwists = m_Twists.data();
	set.m_pTargetPositionNodes = m_TargetPositionNodes.data();
	set.m_pFitPoints = m_FitPoints.data();
	set.m_pPlacedOffsets = m_PlacedOffsets.data();
	set.m_pPassThroughs = m_PassThroughs.data();
	set.m_nFitCount = int32(m_Fits.size());
	set.m_pFits = m_Fits.data();
	set.m_pChainDirectionBits = m_ChainDirectionBits.data();
	set.m_nFollowOffsetCount = int32(m_FollowOffsets.size());
	set.m_pFollowOffsets = m_FollowOffsets.data();
	set.m_nPositionCopyCount = int32(m_PositionCopyNodes.size());
	set.m_pPositionCopyNodes = m_PositionCopyNodes.data();
	return set;
}
} // namespace modeltest
