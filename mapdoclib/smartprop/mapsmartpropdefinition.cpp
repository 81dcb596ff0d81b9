// Binding a smart-prop node to its definition: the file name, loading through the definition source, the counted
// handle, the resets that a new file or a new resource-item cache bring, and the file-name edit hooks.
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropdefinitionlibrary.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <plinth0/strtools_text.h>
#include <smartprops/evaluatedattribute.h>

#include <atomic>

namespace
{
// Connects a smart-prop node to its definition through one process-wide source that can be swapped
// at run time. Setting a file name stores it, clears what the old definition produced, then loads
// the new one, which swaps the counted handle and rebuilds the instances. Between the begin and
// end edit hooks, the rebuild of shape inputs and parameters is held back and then done once at
// the end. The source is not owned here: replacing it does not delete the previous one.
std::atomic<IMapSmartPropDefinitionSource*> s_pDefinitionSource{nullptr};
} // namespace

IMapSmartPropDefinitionSource* GetMapSmartPropDefinitionSource()
{
	return s_pDefinitionSource.load(std::memory_order_acquire);
}

void SetMapSmartPropDefinitionSource(IMapSmartPropDefinitionSource* source)
{
	// Release pairs with the acquire load in the getter: a thread that sees the new pointer also
	// sees the writes made to the source before it was installed.
	s_pDefinitionSource.store(source, std::memory_order_release);
}

// Definition library ------------------------------------------------------------------------------------------------------

ResourceHandle_t CMapSmartPropDefinitionLibrary::LoadDefinition(const CResourceNameTyped& name, const char* /*context*/)
{
	ResourceHandle_t handle = m_Handles.FindOrCreateResourceHandle(name, 0);
	if (!handle)
		return nullptr;
	// Each successful call takes its own reference, even when the definition is already there, so
	// each needs a matching ReleaseDefinition.
	AddResourceReference(handle);
	// Loading is tried only in state 0. The outcome is stored in the state, and the handle is
	// returned even after a failure, so callers tell the cases apart with GetDefinition and
	// HasFailed.
	if (m_Handles.GetResourceState(handle) == 0)
	{
		++m_nLoadRequests;
		const bool loaded = m_Loader.Load(name.GetName()) != nullptr;
		m_Handles.SetResourceState(handle, loaded ? RESOURCE_STATE_LOADED : kStateFailed);
	}
	return handle;
}

const SmartPropDefinitionResource_t* CMapSmartPropDefinitionLibrary::GetDefinition(ResourceHandle_t handle)
{
	return handle && m_Handles.GetResourceState(handle) == RESOURCE_STATE_LOADED ? m_Loader.Find(handle) : nullptr;
}

bool CMapSmartPropDefinitionLibrary::HasFailed(ResourceHandle_t handle)
{
	return handle && m_Handles.GetResourceState(handle) == kStateFailed;
}

void CMapSmartPropDefinitionLibrary::ReleaseDefinition(ResourceHandle_t handle)
{
	ReleaseResourceReference(&m_Handles, handle);
}

// The node's side -----------------------------------------------------------------------------------------------------------

const char* CMapSmartProp::GetSmartPropFilename() const
{
	return m_SmartPropFilename.GetName() ? m_SmartPropFilename.GetName() : "";
}

const SmartPropDefinitionResource_t* CMapSmartProp::GetLoadedDefinition() const
{
	IMapSmartPropDefinitionSource* source = GetMapSmartPropDefinitionSource();
	return m_hDefinition && source ? source->GetDefinition(m_hDefinition) : nullptr;
}

void CMapSmartProp::ReleaseDefinitionHandle()
{
	if (!m_hDefinition)
		return;
	if (IMapSmartPropDefinitionSource* source = GetMapSmartPropDefinitionSource())
		source->ReleaseDefinition(m_hDefinition);
	// Clearing the handle makes a second call harmless, so one reference is not given back twice.
	m_hDefinition = nullptr;
}

void CMapSmartProp::LoadDefinition()
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return;
	CResourceNameTyped held;
	if (m_hDefinition)
		held.SetName(GetResourceHandleName(m_hDefinition));
	const bool sameFile = held.m_nNameHash == m_SmartPropFilename.m_nNameHash && held.m_nType == m_SmartPropFilename.m_nType;
	// A refused name enters this branch even if the hashes match, so that the old handle is
	// dropped and none replaces it.
	if (!sameFile || m_bDefinitionRefused)
	{
		ResourceHandle_t loaded = nullptr;
		IMapSmartPropDefinitionSource* source = GetMapSmartPropDefinitionSource();
		if (!m_bDefinitionRefused && source && !m_SmartPropFilename.IsEmpty() &&
			m_SmartPropFilename.IsOfType(SMARTPROP_RESOURCE_TYPE_ZSMART))
		{
			loaded = source->LoadDefinition(m_SmartPropFilename, "MapSmartProp");
		}
		// The new reference is taken before the old one is released, and a null result still
		// clears the old handle.
		ReleaseDefinitionHandle();
		m_hDefinition = loaded;
	}
	// During a pending file-name edit these rebuilds wait for OnFilenameChangeEnd, while the
	// instances below are rebuilt on each load.
	if (!m_bFilenameChangePending)
	{
		RebuildShapeInputs();
		RebuildParameters();
		if (doc->GetAutoVisGroups())
			doc->UpdateAutoVisGroupsForNode(this);
	}
	RebuildInstances();
	RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
}

void CMapSmartProp::ResetEvaluationData()
{
	ClearVertexData();
	ClearVertexDataOverrides();
	ReleaseInstances(GetWorld());
	ClearResourceItemCache();
	m_ChangedNodes.RemoveAll();
	m_ChangedShapeIndices.RemoveAll();
	m_PendingElementActions.RemoveAll();
	m_bEvaluated = false;
}

void CMapSmartProp::SetSmartPropFilename(const char* name)
{
	CResourceNameTyped typed;
	const bool refused = !IsAcceptableSmartPropDefinitionName(name);
	// A refused name is kept as given (for the status text) but never normalised into something loadable.
	if (refused)
		typed.m_Path.Set(name);
	else
		typed.SetName(name);
	// An unchanged name returns early, which keeps the evaluated data. Accepted names are compared
	// by hash and type; refused ones, which had only their path set, are compared by text below.
	if (!refused && !m_bDefinitionRefused && typed.m_nNameHash == m_SmartPropFilename.m_nNameHash &&
		typed.m_nType == m_SmartPropFilename.m_nType)
		return;
	if (refused && m_bDefinitionRefused && Z_stricmp_fast(typed.GetName(), m_SmartPropFilename.GetName()) == 0)
		return;
	m_SmartPropFilename = typed;
	// LoadDefinition reads this flag, so it is set before that call.
	m_bDefinitionRefused = refused;
	m_EvaluationVersion.Clear();
	ResetEvaluationData();
	LoadDefinition();
	CMapDoc* doc = GetMapDoc();
	if (doc && doc->CanDispatchEvents())
		doc->PostEvent(EventSelectionInfoChange_t{});
}

void CMapSmartProp::SetResourceItemCache(CSmartPropResourceItemCache* cache)
{
	// Setting the same cache again must not wipe the element configuration and its stored values.
	if (cache == m_pResourceItemCache)
		return;
	m_Configuration.ClearElementConfigs();
	m_Configuration.GetValueStore().ResizeValueList(0);
	// The id index is rebuilt after the value list is emptied, so that no id still leads to a
	// removed value.
	m_Configuration.GetValueStore().RebuildIdIndex();
	ResetEvaluationData();
	RebuildInstances();
	m_pResourceItemCache = cache;
}

void CMapSmartProp::OnFilenameChangeBegin(CMapSmartProp* node, IBaseToolAttr* /*attribute*/, int32 flags)
{
	if (node && flags == 1)
		node->m_bFilenameChangePending = true;
}

void CMapSmartProp::OnFilenameChangeEnd(CMapSmartProp* node, IBaseToolAttr* /*attribute*/, int32 flags)
{
	// An end without a matching begin does nothing, so the rebuilds run once per edit.
	if (!node || !node->m_bFilenameChangePending || flags != 3)
		return;
	node->m_bFilenameChangePending = false;
	node->RebuildShapeInputs();
	node->RebuildParameters();
	CMapDoc* doc = node->GetMapDoc();
	if (doc && doc->GetAutoVisGroups())
		doc->UpdateAutoVisGroupsForNode(node);
}
