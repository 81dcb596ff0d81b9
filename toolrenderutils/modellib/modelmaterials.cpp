// Materials of a model: material groups, remapping by group through the material index map, and the material
// lists gathered from the draw calls.
#include <toolrenderutils/modellib/model.h>

#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/toolmaterials.h>

#include <cstring>

namespace
{
// Keeps the order of first appearance. The search is linear, and a null handle is listed once like
// any other value.
void AddOnce(CUtlVector<ResourceHandle_t>& materials, ResourceHandle_t material)
{
	if (materials.Find(material) < 0)
		materials.AddToTail(material);
}
} // namespace

const char* CModel::GetMaterialGroupName(int32 index) const
{
	return index >= 0 && index < m_MaterialGroups.Count() ? m_MaterialGroups[index].m_Name.Get() : "";
}

void CModel::GetMaterialGroupNames(CUtlVector<CUtlString>& names) const
{
	// Without groups the caller's list keeps its old contents instead of being emptied.
	if (m_MaterialGroups.Count() == 0)
		return;
	names.SetCount(m_MaterialGroups.Count());
	for (int32 i = 0; i < m_MaterialGroups.Count(); ++i)
		names[i] = m_MaterialGroups[i].m_Name;
}

// A valid index replaces the contents of the list; an invalid one leaves them untouched.
void CModel::GetMaterialGroupMaterials(int32 index, CUtlVector<ResourceHandle_t>& materials) const
{
	if (index < 0 || index >= m_MaterialGroups.Count())
		return;
	materials.RemoveAll();
	materials.AddMultipleToTail(m_MaterialGroups[index].m_Materials.Count(), m_MaterialGroups[index].m_Materials.Base());
}

// Callers use the position found here as a group index, so the token list must stay parallel to
// m_MaterialGroups.
int32 CModel::FindMaterialGroupByToken(CUtlStringToken token) const
{
	return m_MaterialGroupTokens.Find(token);
}

void CModel::RemapMaterialByGroup(ResourceHandle_t& out, int32 group, ResourceHandle_t material) const
{
	RemapMaterialByGroup(out, group, GetMaterialResourceValue(material));
}

// The index map turns the key into a position, which is then read from the chosen group. A key at
// position 2 in a group of two materials gives null, as does an unknown key or group; falling back
// to the source material is left to the caller.
void CModel::RemapMaterialByGroup(ResourceHandle_t& out, int32 group, uint64 materialKey) const
{
	out = nullptr;
	if (group < 0 || group >= m_MaterialGroups.Count())
		return;
	const int found = m_MaterialIndexMap.Find(materialKey);
	const int32 index = found >= 0 ? m_MaterialIndexMap.Element(found) : -1;
	const CUtlVector<ResourceHandle_t>& materials = m_MaterialGroups[group].m_Materials;
	if (index >= 0 && index < materials.Count())
		out = materials[index];
}

// Appends to the list without clearing it, which lets GetAllMaterials add the group materials to
// the same list.
void CModel::GetMeshMaterials(CUtlVector<ResourceHandle_t>& materials) const
{
	for (const CRenderMesh* mesh : m_RenderMeshes)
	{
		if (!mesh)
			continue;
		for (const ModelDrawCallGroup_t& group : mesh->m_DrawCallGroups)
		{
			for (const ModelDrawCall_t& call : group.m_DrawCalls)
				AddOnce(materials, call.m_hMaterial);
		}
	}
}

void CModel::GetAllMaterials(CUtlVector<ResourceHandle_t>& materials) const
{
	GetMeshMaterials(materials);
	for (const ModelMaterialGroup_t& group : m_MaterialGroups)
	{
		for (const ResourceHandle_t material : group.m_Materials)
			AddOnce(materials, material);
	}
}

void CModel::GetMeshMaterialsForGroup(const char* groupName, CUtlVector<ResourceHandle_t>& materials) const
{
	GetMeshMaterials(materials);
	if (!groupName || !*groupName)
		return;
	const CUtlStringToken token(groupName);
	const int32 group = token.IsValid() ? FindMaterialGroupByToken(token) : -1;
	if (group < 0)
		return;
	// Replaces entries in place, including those the caller had in the list before. A material
	// without a counterpart stays, and two materials with the same counterpart leave a duplicate.
	for (ResourceHandle_t& material : materials)
	{
		ResourceHandle_t counterpart = nullptr;
		RemapMaterialByGroup(counterpart, group, material);
		if (counterpart)
			material = counterpart;
	}
}

void CModel::GetMaterials(CUtlVector<CUtlString>* names) const
{
	if (!names)
		return;
	CUtlVector<ResourceHandle_t> materials;
	GetMeshMaterials(materials);
	for (const ResourceHandle_t material : materials)
	{
		const char* name = GetResourceHandleName(material);
		bool seen = false;
		// Compares names rather than handles, because different handles may share a name. Names
		// already in the caller's list count as seen.
		for (const CUtlString& existing : *names)
			seen = seen || !strcmp(existing.Get(), name);
		if (!seen)
			names->AddToTail(CUtlString(name));
	}
}

int32 CModel::FindMaterialGroupRow(int32 materialGroupIndex) const
{
	return materialGroupIndex >= 0 && materialGroupIndex < m_MaterialGroups.Count() ? materialGroupIndex : -1;
}

// Finds the material by name in group 0 and takes the same position in the given row: a match at
// position 1 with row 2 reads entry 1 of group 2. Null means no match, a shorter row or an empty
// entry.
const char* CModel::GetMaterialGroupMaterial(int32 row, const char* material) const
{
	if (row < 0 || row >= m_MaterialGroups.Count() || !material)
		return nullptr;
	// Group 0 exists here, because a row that passed the check above means there is at least one
	// group.
	const CUtlVector<ResourceHandle_t>& base = m_MaterialGroups[0].m_Materials;
	const CUtlVector<ResourceHandle_t>& replacements = m_MaterialGroups[row].m_Materials;
	for (int32 i = 0; i < base.Count(); ++i)
	{
		if (!strcmp(GetResourceHandleName(base[i]), material))
			return i < replacements.Count() && replacements[i] ? GetResourceHandleName(replacements[i]) : nullptr;
	}
	return nullptr;
}
