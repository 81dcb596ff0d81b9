// A model's animation data as the tools read it: an object of the animation system that reports the model's
// animation graph, its sequence-name dictionary and its sequence list, and carries the animation parameters whose
// values a pose buffer holds.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <plinth0/platform.h>

class ISequence;

// One animation parameter (20 bytes): where its value lies in a pose buffer's parameter region, and its type.
struct ModelAnimParam_t
{
	uint8 m_Reserved[12] = {};
	int32 m_nValueOffset = 0;
	uint8 m_nType = 0;
	uint8 m_Pad[3] = {};
};
static_assert(sizeof(ModelAnimParam_t) == 20, "animation parameter records are 20 bytes");

constexpr uint8 kAnimParamTypeFloat = 1;

// The sequence-name dictionary: buckets of (name, sequence index) items, chosen by the name's lower-case
// MurmurHash2 (seed kSequenceNameHashSeed) masked or taken modulo the bucket count.
struct SequenceNameItem_t
{
	const char* m_pName = nullptr;
	int16 m_nSequence = -1;
};

struct SequenceNameBucket_t
{
	int32 m_nCount = 0;
	const SequenceNameItem_t* m_pItems = nullptr;
};

struct SequenceNameDictionary_t
{
	uint32 m_nBucketCount = 0;
	const SequenceNameBucket_t* m_pBuckets = nullptr;
	bool m_bPowerOfTwo = false;
	uint32 m_nMask = 0;
};

constexpr uint32 kSequenceNameHashSeed = 0x3501A674u;

struct SequenceList_t
{
	int32 m_nCount = 0;
	ISequence* const* m_ppSequences = nullptr;
};

// The scratch record through which the animation graph is reported: its first 8 bytes are the graph's handle.
struct AnimGraphRecord_t
{
	ResourceHandle_t m_hGraph = nullptr;
	uint8 m_Reserved[24] = {};
};
static_assert(sizeof(AnimGraphRecord_t) == 32, "the graph scratch record is 32 bytes");

class IModelAnimationData
{
public:
	// Fills scratch and returns the record that holds the handle (scratch itself or one of the object's own).
	virtual const AnimGraphRecord_t* GetAnimationGraph(AnimGraphRecord_t* scratch) const = 0;
	virtual const SequenceNameDictionary_t* GetSequenceNameDictionary() const = 0;
	virtual const SequenceList_t* GetSequenceList() const = 0;

	int32 m_nAnimParamCount = 0;
	const ModelAnimParam_t* m_pAnimParams = nullptr;

protected:
	~IModelAnimationData() = default;
};
