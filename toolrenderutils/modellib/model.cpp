// The model's life, its key values, physics references, model states and animation graph.
#include <toolrenderutils/modellib/model.h>

#include <toolrenderutils/modellib/modelanimationdata.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/toolmaterials.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/strtools_text.h>

#include <atomic>

namespace
{
// Frees what a model holds and answers lookups on its key values, physics, states and animation
// graph. Physics data is counted through an interface that SetModelPhysicsReferences installs in
// one atomic pointer shared by all models: GetPhysics adds a reference and ReleaseModelPhysicsData
// drops one. Without an interface nothing is counted, though pointers are still handed out and
// cleared.
std::atomic<IModelPhysicsReferences*> s_pPhysicsReferences{nullptr};
} // namespace

void SetModelPhysicsReferences(IModelPhysicsReferences* references)
{
	s_pPhysicsReferences.store(references);
}

void ReleaseModelPhysicsData(const PhysicsModelData_t*& data)
{
	if (data)
	{
		// Loaded once into a local, so the null test and the call use the same interface even if
		// another thread swaps it between them.
		if (IModelPhysicsReferences* references = s_pPhysicsReferences.load())
			references->Release(data);
	}
	// Cleared with or without an interface, so a second call on the same pointer releases nothing.
	data = nullptr;
}

CModel::CModel() = default;

CModel::~CModel()
{
	for (CRenderMesh* mesh : m_RenderMeshes)
	{
		if (mesh)
			mesh->Release();
	}
	for (ModelMaterialGroup_t& group : m_MaterialGroups)
	{
		for (ResourceHandle_t& material : group.m_Materials)
			ReleaseMaterialHandle(material);
	}
	for (ModelAttachmentData_t* data : m_AttachmentData)
		delete data;
	delete m_pKeyValues;
}

KeyValues3* CModel::FindKeyValue(const char* name) const
{
	if (!m_pKeyValues || !m_pKeyValues->IsTable())
		return nullptr;
	return m_pKeyValues->FindMemberNoHint(name);
}

void CModel::GetPhysics(const PhysicsModelData_t*& out) const
{
	out = m_pPhysicsData;
	if (out)
	{
		if (IModelPhysicsReferences* references = s_pPhysicsReferences.load())
			references->AddRef(out);
	}
}

int32 CModel::FindModelStateIndex(const char* stateName) const
{
	// A null name ends the loop before the first comparison and gives -1.
	for (int32 i = 0; stateName && i < m_ModelStates.Count(); ++i)
	{
		if (!Z_stricmp_fast(m_ModelStates[i].Get(), stateName))
			return i;
	}
	return -1;
}

ResourceHandle_t CModel::GetAnimationGraph(AnimGraphRecord_t* scratch) const
{
	if (!m_pAnimationData || !scratch)
		return nullptr;
	// Null stands alike for no animation data, no record and a record without a graph, so
	// HasAnimGraph need not tell them apart.
	const AnimGraphRecord_t* record = m_pAnimationData->GetAnimationGraph(scratch);
	return record ? record->m_hGraph : nullptr;
}

bool CModel::HasAnimGraph() const
{
	AnimGraphRecord_t scratch;
	return GetAnimationGraph(&scratch) != nullptr;
}

const char* CModel::GetAnimGraph() const
{
	// The scratch record lives only for this call; just the handle is passed on.
	AnimGraphRecord_t scratch;
	return GetResourceHandleName(GetAnimationGraph(&scratch));
}
