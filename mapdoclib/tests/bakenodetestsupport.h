// The stand-ins the acoustic node tests attach: helpers of the two kinds the level editor supplies ("sphere" and
// "centered_box_oriented"), which record the keys and parameters they are given, a probe-data provider that records
// its calls, and a document that builds helpers.
#pragma once

#include "mapdoctestsupport.h"

#include <gamedata/gamedataclass.h>
#include <mapdoclib/bake/audioprobedataprovider.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/nodes/mapnodefactory.h>

#include <map>
#include <string>
#include <vector>

class CBakeTestHelper : public CBaseHelper
{
public:
	explicit CBakeTestHelper(const CGameDataHelper* record)
	{
		if (record)
		{
			m_Kind = record->m_Name.Get() ? record->m_Name.Get() : "";
			m_Parameters.CopyFrom(record->m_ParametersKV3);
		}
	}
	void OnKeyValueChanged(const char* key, const char* value) override
	{
		m_Keys[key ? key : ""] = value ? value : "";
		m_KeyLog.push_back(std::string(key ? key : "") + "=" + (value ? value : ""));
	}
	std::string Key(const char* key) const
	{
		const auto it = m_Keys.find(key);
		return it == m_Keys.end() ? std::string("(none)") : it->second;
	}

	std::string m_Kind;
	KeyValues3 m_Parameters;
	std::map<std::string, std::string> m_Keys;
	std::vector<std::string> m_KeyLog;
};

// Registers the two helper kinds once per process (registrations are kept).
inline void RegisterBakeTestHelperKinds()
{
	static const bool s_bRegistered = [] {
		auto make = [](const CGameDataHelper* record, CMapNode*) -> CBaseHelper* { return new CBakeTestHelper(record); };
		CMapNodeFactory::RegisterHelperFactory("sphere", make, 2, 0);
		CMapNodeFactory::RegisterHelperFactory("centered_box_oriented", make, 2, 0);
		return true;
	}();
	(void)s_bRegistered;
}

inline CBakeTestHelper* FirstBakeTestHelper(CMapNode* node)
{
	return node && node->GetHelpers().Count() ? static_cast<CBakeTestHelper*>(node->GetHelpers()[0]) : nullptr;
}

class CRecordingProbeDataProvider : public IAudioProbeDataProvider
{
public:
	struct Load_t
	{
		CCalderAudioImportedProbeNode* m_pProbe;
		CCalderAudioImportedProbeBoxNode* m_pBox;
		CalderAudioProbeRequest_t m_Request;
	};

	int32 GetEntryCount() override { return m_nEntries; }
	bool HasClusteredData(const CalderAudioClusterQuery_t& query) override
	{
		m_ClusterQueries.push_back(query);
		for (int32 index : m_ClusteredEntries)
		{
			if (query.m_nIndex == index)
				return true;
		}
		return false;
	}
	void LoadProbe(CCalderAudioImportedProbeNode* probe, CCalderAudioImportedProbeBoxNode* box,
		const CalderAudioProbeRequest_t& request) override
	{
		m_Loads.push_back(Load_t{probe, box, request});
	}
	void Stop() override { ++m_nStops; }

	int32 m_nEntries = 0;
	// The query indices that answer true (-1: the whole set).
	std::vector<int32> m_ClusteredEntries;
	std::vector<CalderAudioClusterQuery_t> m_ClusterQueries;
	std::vector<Load_t> m_Loads;
	int m_nStops = 0;
};

class BakeNodeDocTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		RegisterBakeTestHelperKinds();
		// Helper mode 2: helpers of levels 1 and 2 are made.
		m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 2);
		ASSERT_TRUE(m_pDoc->NewMap(MapPath("bake.zmap").c_str()));
	}
	template <class T>
	T* Add(const char* type, const char* name, CMapNode* parent = nullptr)
	{
		CMapNode* node = MakeNode(type, name);
		if (!node)
			return nullptr;
		m_pDoc->AddObject(node, parent);
		return static_cast<T*>(node);
	}
};
