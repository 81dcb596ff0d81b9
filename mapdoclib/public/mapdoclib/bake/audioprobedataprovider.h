// The outside source of baked acoustic probe data that an imported probe box holds. The acoustic tooling attaches
// one to a box; nothing in this program does.
#pragma once

#include <plinth0/platform.h>

class CCalderAudioImportedProbeNode;
class CCalderAudioImportedProbeBoxNode;

// A question about clustered reverb data: an entry index (-1 for the whole set) and a flag passed through.
struct CalderAudioClusterQuery_t
{
	int32 m_nIndex = -1;
	bool m_bFlag = false;
};

// Which data of a probe to load; -1 where a field does not apply.
struct CalderAudioProbeRequest_t
{
	int32 m_nProbeIndex = -1;
	int32 m_nSourceProbeIndex = -1;
	int32 m_nClusterIndex = -1;
	int32 m_nMovableReverbIndex = -1;
};

class IAudioProbeDataProvider
{
public:
	// Number of entries the provider holds.
	virtual int32 GetEntryCount() = 0;
	virtual bool HasClusteredData(const CalderAudioClusterQuery_t& query) = 0;
	// Fills the probe node's baked members.
	virtual void LoadProbe(CCalderAudioImportedProbeNode* probe, CCalderAudioImportedProbeBoxNode* box,
		const CalderAudioProbeRequest_t& request) = 0;
	// Ends live playback.
	virtual void Stop() = 0;

protected:
	~IAudioProbeDataProvider() = default;
};
