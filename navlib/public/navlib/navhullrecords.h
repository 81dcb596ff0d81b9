// The records of the hull data files and the typed managers that turn a loaded data file into records by name.
#pragma once

#include <navlib/navgenparams.h>

#include <keyvalues3/resourcehandle.h>
#include <keyvalues3/typesafezdatafilemanager.h>
#include <schemasystem/schemaregistration.h>

class CResourceNameTyped;

// One agent hull of "scripts/nav_hulls.zdata".
class CNavHullZData
{
public:
	DECLARE_SCHEMA_CLASS(CNavHullZData);

	bool m_bAgentEnabled = true;
	float m_agentRadius = 15.0f;
	float m_agentHeight = 71.0f;
	bool m_agentShortHeightEnabled = false;
	float m_agentShortHeight = 35.5f;
	bool m_agentCrawlEnabled = false;
	float m_agentCrawlHeight = 17.5f;
	float m_agentMaxClimb = 17.5f;
	int32 m_agentMaxSlope = 50;
	float m_agentMaxJumpDownDist = 240.0f;
	float m_agentMaxJumpHorizDistBase = 64.0f;
	float m_agentMaxJumpUpDist = 0.0f;
	int32 m_agentBorderErosion = -1;
	bool m_flowMapGenerationEnabled = false;
	float m_flowMapNodeMaxRadius = 400.0f;

	NavGenHull_t ToGenHull() const;
};

// A named list of hull names of "scripts/nav_hulls_presets.zdata".
class CNavHullPresetZData
{
public:
	DECLARE_SCHEMA_CLASS(CNavHullPresetZData);

	CUtlVector<CUtlString> m_vecNavHulls;
};

// Records are made through the schema binding of the class name and loaded by their KeyValues3 transfer; a record
// that fails to load is dropped with "LoadKV3Object error: %s\n" and a report naming the record and its file.
template <class T>
class CNavZDataFileManager : public CBaseTypesafeZDataFileManager<T>
{
public:
	explicit CNavZDataFileManager(IResourceHandleService* service)
		: CBaseTypesafeZDataFileManager<T>(service)
	{
	}

protected:
	T* LoadRecord(const KeyValues3& value, const ZDataRecordInitInfo_t& info) override;
};

using CNavHullZDataFileManager = CNavZDataFileManager<CNavHullZData>;
using CNavHullPresetZDataFileManager = CNavZDataFileManager<CNavHullPresetZData>;

// The resource system's part the hull files need: a data-file resource by typed name and class name.
class INavDataFileResources
{
public:
	// A handle with a reference taken for the caller (loaded or not), or null.
	virtual ResourceHandle_t FindDataFile(const CResourceNameTyped& name, const char* className) = 0;
	virtual IResourceHandleService* GetHandleService() = 0;

protected:
	~INavDataFileResources() = default;
};

// Data files read through the file system's "GAME" path (KeyValues3 text or binary), each once for the life of
// the object.
class CNavDataFileResources final : public INavDataFileResources
{
public:
	CNavDataFileResources();
	~CNavDataFileResources();
	CNavDataFileResources(const CNavDataFileResources&) = delete;
	CNavDataFileResources& operator=(const CNavDataFileResources&) = delete;

	ResourceHandle_t FindDataFile(const CResourceNameTyped& name, const char* className) override;
	IResourceHandleService* GetHandleService() override;

private:
	struct Impl_t;
	Impl_t* m_pImpl;
};

// The resources the hull functions use: the installed ones, else a process-wide CNavDataFileResources.
INavDataFileResources* GetNavDataFileResources();
void SetNavDataFileResources(INavDataFileResources* pResources);
