// The hull records' schema descriptions, their managers and the data-file resources they are read from.
#include <navlib/navhullrecords.h>

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3schematransfer.h>
#include <keyvalues3/resourcehandle.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourceloadinterface.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>
#include <schemasystem/schemasystem.h>

#include <map>
#include <memory>
#include <string>

// Turns hull and hull preset records of data files into typed objects, and supplies the loaded
// files they come from. The schema lists name the members of each class, and LoadRecord looks the
// class up by name to build an object from a KeyValues3 value. The default file source reads a
// file through the file system, parses it and keeps the parsed document alive beside its handle. A
// handle it returns carries a reference the caller must release, and the file behind it may have
// failed to load, so its state has to be checked before use.
SCHEMA_BEGIN_CLASS(CNavHullZData)
	SCHEMA_FIELD(m_bAgentEnabled)
	SCHEMA_FIELD(m_agentRadius)
	SCHEMA_FIELD(m_agentHeight)
	SCHEMA_FIELD(m_agentShortHeightEnabled)
	SCHEMA_FIELD(m_agentShortHeight)
	SCHEMA_FIELD(m_agentCrawlEnabled)
	SCHEMA_FIELD(m_agentCrawlHeight)
	SCHEMA_FIELD(m_agentMaxClimb)
	SCHEMA_FIELD(m_agentMaxSlope)
	SCHEMA_FIELD(m_agentMaxJumpDownDist)
	SCHEMA_FIELD(m_agentMaxJumpHorizDistBase)
	SCHEMA_FIELD(m_agentMaxJumpUpDist)
	SCHEMA_FIELD(m_agentBorderErosion)
	SCHEMA_FIELD(m_flowMapGenerationEnabled)
	SCHEMA_FIELD(m_flowMapNodeMaxRadius)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_CLASS(CNavHullPresetZData)
	SCHEMA_FIELD(m_vecNavHulls)
SCHEMA_END_CLASS()

NavGenHull_t CNavHullZData::ToGenHull() const
{
	// Everything is copied by value, so the result does not depend on the record afterwards. A new
	// record field must be added both to the schema list above and here to reach the generation.
	NavGenHull_t h;
	h.m_bEnabled = m_bAgentEnabled;
	h.m_flRadius = m_agentRadius;
	h.m_nBorderErosion = m_agentBorderErosion;
	h.m_flHeight = m_agentHeight;
	h.m_bShortHeightEnabled = m_agentShortHeightEnabled;
	h.m_flShortHeight = m_agentShortHeight;
	h.m_bCrawlEnabled = m_agentCrawlEnabled;
	h.m_flCrawlHeight = m_agentCrawlHeight;
	h.m_flMaxClimb = m_agentMaxClimb;
	h.m_nMaxSlope = m_agentMaxSlope;
	h.m_flMaxJumpDownDist = m_agentMaxJumpDownDist;
	h.m_flMaxJumpHorizDistBase = m_agentMaxJumpHorizDistBase;
	h.m_flMaxJumpUpDist = m_agentMaxJumpUpDist;
	h.m_bFlowMapGenerationEnabled = m_flowMapGenerationEnabled;
	h.m_flFlowMapNodeMaxRadius = m_flowMapNodeMaxRadius;
	return h;
}

namespace
{
// There is no general definition, so a record type without its own specialization fails to build.
// The text must equal the name in the schema description, because RecordBinding searches by it.
template <class T>
const char* RecordClassName();
template <>
const char* RecordClassName<CNavHullZData>()
{
	return "CNavHullZData";
}
template <>
const char* RecordClassName<CNavHullPresetZData>()
{
	return "CNavHullPresetZData";
}

// What a record is called in the report that drops it.
template <class T>
const char* RecordKindText();
template <>
const char* RecordKindText<CNavHullZData>()
{
	return "nav hull";
}
template <>
const char* RecordKindText<CNavHullPresetZData>()
{
	return "nav hull preset";
}

// The managed file whose root holds this very value under the name; a mod may add several.
const char* FileOfMember(IResourceHandleService* service, const CUtlVector<ResourceHandle_t>& files, const char* name,
	const KeyValues3& value)
{
	for (ResourceHandle_t file : files)
	{
		// Without a service, or without data for a file, there is no root and the search moves on,
		// ending in the placeholder text.
		auto* root = const_cast<KeyValues3*>(service ? service->GetResourceKV3Data(file) : nullptr);
		if (root && root->FindMemberNoHint(KV3MemberName_t(name)) == &value)
			return GetResourceHandleName(file);
	}
	return "<unknown file>";
}

// The binding of the record class, looked up by name once.
template <class T>
const SchemaClassBinding* RecordBinding()
{
	// A local static is initialised once for each T, even with several threads, so the search runs
	// on the first call and its result is kept, a null one included.
	static const SchemaClassBinding* s_pBinding = [] {
		T::Schema_StaticBinding(); // installed in the scope before the search
		return SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(RecordClassName<T>());
	}();
	return s_pBinding;
}
} // namespace

template <class T>
T* CNavZDataFileManager<T>::LoadRecord(const KeyValues3& value, const ZDataRecordInitInfo_t& info)
{
	// A null value gives no record and no report, unlike a failed load, which warns and calls
	// OnRecordLoadFailed.
	if (value.IsNull())
		return nullptr;
	// Records name no resources of their own; one that does should have been loaded with its data file.
	CKV3Transfer_AssertAlreadyLoadedResourceLoadInterface resources(
		this->m_pService, "Should have already been loaded via CZDataTypeManager::RegisterExtRefs");
	const KV3TransferInterfaceEntry_t interfaces[] = {{KV3TI_ResourceLoad, &resources}};
	CUtlString error;
	// The object comes back untyped. The cast at the end holds only because the binding passed
	// here is the one for T.
	void* record = LoadKV3Object(&value, RecordBinding<T>(), interfaces, 1, &error);
	if (!record)
	{
		// The reason names only the member; among several files and many records the user needs both.
		Warning("%s: %s \"%s\" is left out\n", FileOfMember(this->m_pService, this->m_Files, info.m_pszName, value),
			RecordKindText<T>(), info.m_pszName);
		this->OnRecordLoadFailed(info.m_pszName, value, error.Get());
		return nullptr;
	}
	return static_cast<T*>(record);
}

// The template's body is in this source file, so each record type needs its instantiation here for
// other sources to link. A new type also needs RecordClassName and RecordKindText.
template class CNavZDataFileManager<CNavHullZData>;
template class CNavZDataFileManager<CNavHullPresetZData>;

struct CNavDataFileResources::Impl_t
{
	CResourceHandleTable m_Handles;
	// Owns the parsed documents. The handle table is given only a pointer to each root, so an
	// entry must stay for as long as its handle counts as loaded.
	std::map<ResourceHandle_t, std::unique_ptr<CKeyValues3Context>> m_Data;
};

CNavDataFileResources::CNavDataFileResources() : m_pImpl(new Impl_t)
{
}

CNavDataFileResources::~CNavDataFileResources()
{
	delete m_pImpl;
}

IResourceHandleService* CNavDataFileResources::GetHandleService()
{
	return &m_pImpl->m_Handles;
}

// Null means an empty name or no handle. Any other result has had a reference taken for this call,
// even when the file could not be read, so the caller releases it in both cases.
ResourceHandle_t CNavDataFileResources::FindDataFile(const CResourceNameTyped& name, const char* /*className*/)
{
	if (name.IsEmpty())
		return nullptr;
	ResourceHandle_t handle = m_pImpl->m_Handles.FindOrCreateResourceHandle(name, 0);
	if (!handle)
		return nullptr;
	AddResourceReference(handle);
	// A loaded file is not read again. One that failed never reached this state, so the next call
	// tries it anew.
	if (m_pImpl->m_Handles.GetResourceState(handle) == RESOURCE_STATE_LOADED)
		return handle;
	CUtlBuffer file;
	if (!g_pFullFileSystem || !g_pFullFileSystem->ReadFile(name.GetName(), "GAME", file))
		return handle;
	// Held on the heap so that the root's address, handed to the table below, stays the same when
	// ownership moves into the map.
	auto context = std::make_unique<CKeyValues3Context>();
	CUtlString error;
	if (!LoadKV3(context.get(), &error, &file, name.GetName()))
	{
		Warning("%s\n", error.Get());
		return handle;
	}
	// The data is set before the state, so a handle marked loaded already has its root.
	m_pImpl->m_Handles.SetResourceKV3Data(handle, context->Root());
	m_pImpl->m_Handles.SetResourceState(handle, RESOURCE_STATE_LOADED);
	m_pImpl->m_Data[handle] = std::move(context);
	return handle;
}

namespace
{
INavDataFileResources* g_pInstalledResources = nullptr;
} // namespace

INavDataFileResources* GetNavDataFileResources()
{
	if (g_pInstalledResources)
		return g_pInstalledResources;
	// Created on first use and never deleted, so it remains usable while other statics are
	// destroyed at exit.
	static CNavDataFileResources* s_pDefault = new CNavDataFileResources;
	return s_pDefault;
}

// The object is not owned and must outlive its use here. Null brings back the default.
void SetNavDataFileResources(INavDataFileResources* pResources)
{
	g_pInstalledResources = pResources;
}
