// Animation data for model tests: sequences with names, skip flags and activities, the sequence-name dictionary
// built the way the model accessors look names up, an animation graph handle and animation parameters.
#pragma once

#include <toolrenderutils/modellib/modelanimationdata.h>
#include <toolrenderutils/modellib/sequence.h>

#include <memory>
#include <string>
#include <vector>

namespace modeltest
{
// Holds its values in memory, so a test can change flags, the identifier and the activity index
// through the setters, while the name stays as constructed.
class CTestSequence final : public ISequence
{
public:
	CTestSequence(const char* name, const char* activity) : m_Name(name ? name : "")
	{
		// A null activity leaves the list empty, so the count is 0; an empty string still makes an
		// entry.
		if (activity)
			AddActivityEntry(activity, 1.0f);
	}
	void AddActivityEntry(const char* name, float weight)
	{
		// The index starts at -1, the same answer GetActivityIndex gives for an entry out of
		// range.
		m_Activities.push_back({name ? name : "", weight, -1});
	}

	void GetIdentifier(uint32* out) const override
	{
		if (out)
			*out = m_nIdentifier;
	}
	void SetIdentifier(uint32 identifier) override { m_nIdentifier = identifier; }
	const char* GetName() const override { return m_Name.c_str(); }
	bool IsHidden() const override { return m_bHidden; }
	bool IsDelta() const override { return m_bDelta; }
	const void* GetOwnerData() const override { return nullptr; }
	int32 GetActivityEntryCount() const override { return int32(m_Activities.size()); }
	const char* GetActivityName(int32 entry) const override
	{
		// The pointer refers to the entry's own string, so a later AddActivityEntry can invalidate
		// it when the vector grows.
		return entry >= 0 && entry < GetActivityEntryCount() ? m_Activities[size_t(entry)].m_Name.c_str() : "";
	}
	float GetActivityWeight(int32 entry) const override
	{
		return entry >= 0 && entry < GetActivityEntryCount() ? m_Activities[size_t(entry)].m_flWeight : 0.0f;
	}
	int32 GetActivityIndex(int32 entry) const override
	{
		return entry >= 0 && entry < GetActivityEntryCount() ? m_Activities[size_t(entry)].m_nIndex : -1;
	}
	void SetActivityIndex(int32 index) override
	{
		// Only entry 0 takes the index; entries added after it keep -1. With no entries the call
		// does nothing.
		if (!m_Activities.empty())
			m_Activities[0].m_nIndex = index;
	}
	// One shared bit is enough: with m_nFlags 0x4, asking for 0x6 gives true, and asking for 0
	// gives false.
	bool HasFlag(uint32 flag) const override { return (m_nFlags & flag) != 0; }
	void SetFlag(uint32 flag) override { m_nFlags |= flag; }
	float GetFrameRate() const override { return 30.0f; }
	// Reciprocal of GetFrameRate; change both together.
	float GetFrameDuration() const override { return 1.0f / 30.0f; }

	bool m_bHidden = false;
	bool m_bDelta = false;

private:
	struct Activity_t
	{
		std::string m_Name;
		float m_flWeight;
		int32 m_nIndex;
	};
	std::string m_Name;
	std::vector<Activity_t> m_Activities;
	uint32 m_nIdentifier = 0;
	uint32 m_nFlags = 0;
};

class CTestAnimationData final : public IModelAnimationData
{
public:
	CTestAnimationData();
	// Declaring the copy operations also suppresses the implicit moves, so the addresses of m_List
	// and m_Dictionary handed out below hold for the object's life.
	CTestAnimationData(const CTestAnimationData&) = delete;
	CTestAnimationData& operator=(const CTestAnimationData&) = delete;

	// Appends a sequence; its activity (entry 0) when given.
	CTestSequence& AddSequence(const char* name, const char* activity = nullptr);
	// Rebuilds the dictionary over the sequences: bucketCount buckets, masked when powerOfTwo, else modulo.
	void BuildDictionary(uint32 bucketCount, bool powerOfTwo);
	// The dictionary as it stands, for tests that break it on purpose.
	SequenceNameDictionary_t& Dictionary() { return m_Dictionary; }
	void SetGraph(const char* name);
	void AddAnimParam(int32 valueOffset, uint8 type);

	const AnimGraphRecord_t* GetAnimationGraph(AnimGraphRecord_t* scratch) const override;
	// Never null, even before BuildDictionary has run.
	const SequenceNameDictionary_t* GetSequenceNameDictionary() const override { return &m_Dictionary; }
	const SequenceList_t* GetSequenceList() const override { return &m_List; }

private:
	// Each sequence has its own allocation, so references to it survive growth of this vector.
	std::vector<std::unique_ptr<CTestSequence>> m_Sequences;
	std::vector<ISequence*> m_SequencePointers;
	SequenceList_t m_List;
	// Growing an inner vector can move its items, so pointers to them are only good once it is
	// filled.
	std::vector<std::vector<SequenceNameItem_t>> m_BucketItems;
	std::vector<SequenceNameBucket_t> m_Buckets;
	SequenceNameDictionary_t m_Dictionary;
	std::string m_GraphName;
	ResourceNameRecord_t m_GraphNameRecord;
	ResourceHandleRecord_t m_GraphHandle;
	bool m_bHasGraph = false;
	std::vector<ModelAnimParam_t> m_Params;
};
} // namespace modeltest
