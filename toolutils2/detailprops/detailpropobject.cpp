// One object's props placed from its geometry groups, with the model resources of its point lists, and the one
// request that loads the models of an update.
#include <toolutils2/detailpropmanager.h>

#include <toolutils2/detailprops/detailproptype.h>
#include <toolutils2/detailprops/surfacepoints.h>

#include <keyvalues3/resourcehandle.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/logging.h>

#include <cstdio>

namespace
{
const char kModelRequestLabel[] = "DetailProps:LoadModels";

// The ids of an object's key joined by "/", outermost first.
CUtlString NodePathText(const DetailPropObjectKey_t& key)
{
	CUtlString text;
	for (int i = 0; i < key.Count(); ++i)
	{
		char id[16];
		std::snprintf(id, sizeof(id), i ? "/%d" : "%d", key[i]);
		text.Append(id);
	}
	return text;
}

uint64 ModelTypeCode()
{
	static const uint64 s_nCode = ResourceTypeCodeFromExtension("zmdl");
	return s_nCode;
}
} // namespace

CDetailPropObject::CDetailPropObject()
{
	SetIdentityMatrix3x4(m_Transform);
}

void CDetailPropObject::ComputePoints(int32 seed, CMaterialSampler* sampler,
	const CUtlVector<DetailPropGeometryGroup_t>& groups, IThreadPool* pool, int64 maxInstances)
{
	m_Materials.RemoveAll();
	m_ModelHandles.RemoveAll();
	m_PointLists.RemoveAll();
	int64 kept = 0;
	for (const DetailPropGeometryGroup_t& group : groups)
	{
		m_Materials[m_Materials.AddToTail()].Set(group.m_hMaterial);
		const int32 first = m_PointLists.Count();
		ComputeDetailPropsForSurface(seed, sampler, nullptr, group, m_PointLists, pool);
		int64 placed = 0;
		for (int32 i = first; i < m_PointLists.Count(); ++i)
			placed += m_PointLists[i].m_Instances.Count();
		if (kept + placed <= maxInstances)
		{
			kept += placed;
			continue;
		}
		// Later groups may still fit; this one's storage is given back at once. The material and the node path tell
		// the author which of a mod's surfaces it is.
		Warning("Detail props of material \"%s\" on the object at node path %s would take it past %lld instances; that "
				"surface gets none\n",
			GetResourceHandleName(group.m_hMaterial), NodePathText(m_Key).Get(), static_cast<long long>(maxInstances));
		for (int32 i = first; i < m_PointLists.Count(); ++i)
			m_PointLists[i].m_Instances.Purge();
	}

	IToolResourceSystem* resources = GetToolResourceSystem();
	m_ModelHandles.SetCount(m_PointLists.Count());
	for (int32 i = 0; i < m_PointLists.Count(); ++i)
	{
		CResourceNameTyped name;
		name.SetName(m_PointLists[i].m_ModelName.Get());
		ToolResourceHandle_t handle = nullptr;
		if (resources && !name.IsEmpty() && name.IsOfType(ModelTypeCode()))
			handle = resources->FindResource(name.GetName(), false);
		m_ModelHandles[i].Set(handle);
	}
}

void CDetailPropManager::LoadDetailPropModels(const CUtlVector<DetailPropGeometryGroup_t>& groups,
	CDetailPropModelRequest& request) const
{
	request.Release();
	CUtlHashMap<uint64, int32> seen;
	for (const DetailPropGeometryGroup_t& group : groups)
	{
		for (const DetailPropTypeLayer_t& entry : group.m_Types)
		{
			if (!entry.m_pType)
				continue;
			for (const CDetailPropModel& model : entry.m_pType->m_Models)
			{
				if (model.m_ModelName.IsEmpty())
					continue;
				bool inserted = false;
				seen.Insert(model.m_ModelName.GetNameHash(), request.m_Paths.Count(), &inserted);
				if (inserted)
					request.m_Paths.AddToTail(CUtlString(model.m_ModelName.GetName()));
			}
		}
	}

	IToolResourceSystem* resources = GetToolResourceSystem();
	if (!resources || request.m_Paths.IsEmpty())
		return;
	// Loads synchronously: every model is loaded (or failed) when the scope ends.
	resources->BeginLoadingScope(kModelRequestLabel);
	for (const CUtlString& path : request.m_Paths)
	{
		if (ToolResourceHandle_t model = resources->LoadResourceStrong(path.Get(), kModelRequestLabel))
			request.m_Models[request.m_Models.AddToTail()].Adopt(model);
	}
	resources->EndLoadingScope();
}
