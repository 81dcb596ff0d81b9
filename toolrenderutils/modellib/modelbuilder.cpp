// The model build record: render meshes with their masks, the merged skeleton, the flex controllers in model order
// and the per-mesh remapping tables.
#include <toolrenderutils/modellib/modelbuilder.h>

#include "modellibwarning.h"

#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolmaterials.h>

#include <keyvalues3/keyvalues3.h>

CModelBuilder::CModelBuilder() : m_FlexControllerNames(0, 32, true)
{
	m_FlexControllerIndexBySymbol.EnsureCapacityExact(32);
}

// Gives back the mesh references taken in AddRenderMesh, and the material handles and key values
// held in the extras, which the builder therefore owns.
CModelBuilder::~CModelBuilder()
{
	for (CRenderMesh* mesh : m_RenderMeshes)
	{
		if (mesh)
			mesh->Release();
	}
	for (ModelMaterialGroup_t& group : m_Extras.m_MaterialGroups)
	{
		for (ResourceHandle_t& material : group.m_Materials)
			ReleaseMaterialHandle(material);
	}
	delete m_Extras.m_pKeyValues;
}

void CModelBuilder::AddRenderMesh(CRenderMesh* mesh, uint64 meshGroupMask, uint8 lodMask)
{
	if (IMeshSystem* meshSystem = GetMeshSystem())
		meshSystem->OnRenderMeshAddedToModel(mesh, meshGroupMask, lodMask);
	if (mesh)
		mesh->AddRef();
	// A null mesh still takes a slot. The three lists run in parallel, and FinalizeSkeleton uses
	// the same index for a mesh, its LOD mask and its remap table.
	m_RenderMeshes.AddToTail(mesh);
	m_MeshGroupMasks.AddToTail(meshGroupMask);
	m_LodMasks.AddToTail(lodMask);
}

// Merges the bones of all sources, marks their uses, then settles parents and order. Call it after
// the meshes, explicit lists and physics bones are in place.
void CModelBuilder::FinalizeSkeleton()
{
	for (const ModelExplicitBoneList_t* list : m_ExplicitBoneLists)
	{
		if (list)
			m_Skeleton.AddExplicitBones(*list);
	}
	for (int32 i = 0; i < m_RenderMeshes.Count(); ++i)
	{
		const CRenderMesh* mesh = m_RenderMeshes[i];
		if (!mesh)
			continue;
		m_Skeleton.AddMeshSkeleton(&mesh->m_Skeleton, m_LodMasks[i]);
		for (const MeshFlexController_t& flex : mesh->m_FlexControllers)
			AddFlexControllerName(&flex);
	}
	if (m_pPhysicsBones)
		m_Skeleton.AddPhysicsBones(*m_pPhysicsBones, false);
	// A separate pass, so that marking sees the bones merged from every mesh and from physics, not
	// just those of the meshes handled so far.
	for (const CRenderMesh* mesh : m_RenderMeshes)
	{
		if (!mesh)
			continue;
		m_Skeleton.MarkAttachmentBones(*mesh);
		m_Skeleton.MarkHitboxBones(*mesh);
		m_Skeleton.MarkDeformationBones(*mesh);
	}
	m_Skeleton.ResolveParents();
	CBoneOrderBuilder(m_Skeleton).Apply();
	// Remap tables store final bone indices, so they are built after the bone order is applied;
	// earlier ones would point at the wrong bones.
	for (int32 i = 0; i < m_RenderMeshes.Count(); ++i)
	{
		if (const CRenderMesh* mesh = m_RenderMeshes[i])
			BuildMeshRemapTable(i, *mesh, mesh->m_FlexControllers);
	}
}

// The first controller of a name sets its model index and later ones are dropped. The pointer
// itself is kept, so the mesh's controller list must not change afterwards.
void CModelBuilder::AddFlexControllerName(const MeshFlexController_t* flexController)
{
	if (!flexController)
		return;
	const char* name = flexController->m_Name.Get();
	if (m_FlexControllerNames.Find(name).IsValid())
		return;
	const int32 index = m_FlexControllers.AddToTail(flexController);
	const CUtlSymbol symbol = m_FlexControllerNames.AddString(name);
	if (!symbol.IsValid())
		return;
	const int32 slot = int32(UtlSymId_t(symbol));
	// The symbol id serves as array index, with -1 filling the gaps: id 3 on a list of one adds
	// slots 1 to 3, then slot 3 receives the index.
	while (m_FlexControllerIndexBySymbol.Count() <= slot)
		m_FlexControllerIndexBySymbol.AddToTail(-1);
	m_FlexControllerIndexBySymbol[slot] = index;
}

// One table holds three runs in fixed order: bones, flex controllers, hitboxes set after set. With
// 4 bones and 2 controllers, hitbox 3 of the first set is entry 4 + 2 + 3 = 9.
void CModelBuilder::BuildMeshRemapTable(int32 meshIndex, const CRenderMesh& mesh,
	const CUtlVector<MeshFlexController_t>& flex)
{
	if (meshIndex < 0)
		return;
	while (m_MeshRemapTables.Count() <= meshIndex)
		m_MeshRemapTables.AddToTail();
	CUtlVector<int16>& table = m_MeshRemapTables[meshIndex];
	table.RemoveAll();
	const MeshSkeleton_t& skeleton = mesh.m_Skeleton;
	for (int32 k = 0; k < skeleton.GetBoneCount(); ++k)
	{
		const CUtlStringToken token =
			k < skeleton.m_NameTokens.Count() ? skeleton.m_NameTokens[k] : CUtlStringToken(skeleton.m_Bones[k].m_Name.Get());
		table.AddToTail(int16(m_Skeleton.LookupBone(token)));
	}
	for (const MeshFlexController_t& controller : flex)
	{
		const CUtlSymbol symbol = m_FlexControllerNames.Find(controller.m_Name.Get());
		const int32 slot = symbol.IsValid() ? int32(UtlSymId_t(symbol)) : -1;
		if (slot < 0 || slot >= m_FlexControllerIndexBySymbol.Count())
		{
			ModelLibWarning("Trying to find a flex controller (%s) that doesn't actually exist in the model.\n",
				controller.m_Name.Get());
			// An entry is written even for an unknown controller, so the entries after it keep
			// their positions.
			table.AddToTail(0);
			continue;
		}
		table.AddToTail(int16(m_FlexControllerIndexBySymbol[slot]));
	}
	for (const MeshHitboxSet_t& set : mesh.m_HitboxSets)
	{
		// Stored indices must count up from 0 within each set. A mismatch only warns; the hitbox's
		// bone is still appended in list order.
		int32 expected = 0;
		for (const MeshHitbox_t& hitbox : set.m_Hitboxes)
		{
			if (hitbox.m_nStoredIndex != expected)
				ModelLibWarning("Hitbox indexing is incorrect for set %s, hitbox %s. Hitboxes will not be setup properly.\n",
					set.m_Name.Get(), hitbox.m_Name.Get());
			table.AddToTail(int16(m_Skeleton.LookupBone(hitbox.m_BoneToken)));
			++expected;
		}
	}
}
