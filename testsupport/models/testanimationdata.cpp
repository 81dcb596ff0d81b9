/*
 * Builds animation data in memory: sequences, a hash dictionary from their names to indices, a
 * graph handle and animation parameters. The records that readers see hold raw pointers into
 * storage this object owns, so a method that grows the storage sets those pointers again. Adding a
 * sequence rebuilds the whole dictionary in the layout last chosen.
 */
#include <modeltestsupport/testanimationdata.h>

#include <plinth0/murmurhash.h>

#include <cstring>

namespace modeltest
{
CTestAnimationData::CTestAnimationData()
{
	BuildDictionary(8, true);
}

CTestSequence& CTestAnimationData::AddSequence(const char* name, const char* activity)
{
	m_Sequences.push_back(std::make_unique<CTestSequence>(name, activity));
	m_SequencePointers.push_back(m_Sequences.back().get());
	m_List.m_nCount = int32(m_SequencePointers.size());
	m_List.m_ppSequences = m_SequencePointers.data();
	// A bucket count of 0 does not last: the next sequence added brings back 8 buckets.
	BuildDictionary(m_Dictionary.m_nBucketCount ? m_Dictionary.m_nBucketCount : 8, m_Dictionary.m_bPowerOfTwo);
	return *m_Sequences.back();
}

void CTestAnimationData::BuildDictionary(uint32 bucketCount, bool powerOfTwo)
{
	m_BucketItems.assign(bucketCount, {});
	for (size_t i = 0; bucketCount && i < m_Sequences.size(); ++i)
	{
		const char* name = m_Sequences[i]->GetName();
		const uint32 hash = MurmurHash2LowerCase(name, int(std::strlen(name)), kSequenceNameHashSeed);
		// The mask is right only when bucketCount is a power of two: with 8 buckets, hash 13 gives
		// 13 & 7 = 5.
		const uint32 bucket = powerOfTwo ? hash & (bucketCount - 1) : hash % bucketCount;
		m_BucketItems[bucket].push_back({name, int16(i)});
	}
	m_Buckets.assign(bucketCount, {});
	for (uint32 b = 0; b < bucketCount; ++b)
	{
		// Item pointers are taken only after all items are in, since push_back may move a bucket's
		// array.
		m_Buckets[b].m_nCount = int32(m_BucketItems[b].size());
		m_Buckets[b].m_pItems = m_BucketItems[b].data();
	}
	m_Dictionary.m_nBucketCount = bucketCount;
	m_Dictionary.m_pBuckets = m_Buckets.empty() ? nullptr : m_Buckets.data();
	m_Dictionary.m_bPowerOfTwo = powerOfTwo;
	m_Dictionary.m_nMask = bucketCount ? bucketCount - 1 : 0;
}

void CTestAnimationData::SetGraph(const char* name)
{
	m_GraphName = name ? name : "";
	m_GraphNameRecord.m_pszName = m_GraphName.c_str();
	m_GraphHandle.m_pName = &m_GraphNameRecord;
	// A null name means no graph; an empty string still gives a graph, with an empty name.
	m_bHasGraph = name != nullptr;
}

void CTestAnimationData::AddAnimParam(int32 valueOffset, uint8 type)
{
	ModelAnimParam_t param;
	param.m_nValueOffset = valueOffset;
	param.m_nType = type;
	m_Params.push_back(param);
	m_nAnimParamCount = int32(m_Params.size());
	m_pAnimParams = m_Params.data();
}

const AnimGraphRecord_t* CTestAnimationData::GetAnimationGraph(AnimGraphRecord_t* scratch) const
{
	scratch->m_hGraph = m_bHasGraph ? const_cast<ResourceHandle_t>(&m_GraphHandle) : nullptr;
	return scratch;
}
} // namespace modeltest
