// An object's triangles grouped by material: each material that names known detail-prop types gives one group with
// those types and the corners and attributes of its triangles.
#include <toolutils2/detailpropmanager.h>

#include <toolutils2/detailprops/detailpropmaterial.h>
#include <toolutils2/detailprops/detailproptypezdata.h>

#include <algorithm>

// Reads detail-prop type names from a material's layer attributes and sorts triangles into groups
// by material. GroupGeometryByMaterial numbers the distinct materials and counts their triangles,
// opens a group for each material in which GetMaterialDetailPropTypes finds a type, then copies
// the corners over. MaterialHasDetailProps only looks for a non-empty name on some layer, so a
// material can pass it and still get no group when the name is unknown.
bool MaterialHasDetailProps(ResourceHandle_t material)
{
	if (!IsMaterialUsable(material))
		return false;
	for (int32 layer = 0; layer < kDetailPropMaterialLayers; ++layer)
	{
		const char* text = GetMaterialStringAttribute(material, CUtlStringToken(kDetailPropLayerAttributeTokens[layer]));
		if (text && *text)
			return true;
	}
	return false;
}

void CDetailPropManager::GetMaterialDetailPropTypes(ResourceHandle_t material,
	CUtlVector<DetailPropTypeLayer_t>& out) const
{
	out.RemoveAll();
	if (!IsMaterialUsable(material))
		return;
	for (int32 layer = 0; layer < kDetailPropMaterialLayers; ++layer)
	{
		const char* text = GetMaterialStringAttribute(material, CUtlStringToken(kDetailPropLayerAttributeTokens[layer]));
		const CDetailPropType* type = m_pTypes->FindRecordByName(text);
		// The layer number is stored with the type because unknown layers leave gaps: known names
		// on layers 0 and 2 give two entries, numbered 0 and 2.
		if (type)
			out.AddToTail(DetailPropTypeLayer_t{type, layer, text});
	}
}

void CDetailPropManager::GroupGeometryByMaterial(const CUtlVector<ResourceHandle_t>& triangleMaterials,
	const CUtlVector<Vector>& corners, const CUtlVector<DetailPropCornerAttributes_t>& attributes,
	CUtlVector<DetailPropGeometryGroup_t>& out) const
{
	out.RemoveAll();
	// Corners and attributes are read beside the materials: the shortest list bounds the triangles.
	const int32 triangles = std::min({triangleMaterials.Count(), corners.Count() / 3, attributes.Count() / 3});

	struct Material_t
	{
		ResourceHandle_t m_hMaterial = nullptr;
		int32 m_nTriangles = 0;
		int32 m_nGroup = -1;
	};
	CUtlVector<Material_t> materials; // in order of first appearance
	CUtlVector<int32> materialOfTriangle;
	materialOfTriangle.SetCount(triangles);
	CUtlHashMap<uint64, int32> indices;
	for (int32 t = 0; t < triangles; ++t)
	{
		const ResourceHandle_t material = triangleMaterials[t];
		bool inserted = false;
		// The count offered is the number the new material gets when it is appended just below; a
		// known material keeps its own. Triangles with materials A, B, A give the numbers 0, 1, 0
		// and the counts 2 and 1.
		const int slot = indices.Insert(uint64(uintptr_t(material)), materials.Count(), &inserted);
		if (inserted)
			materials.AddToTail(Material_t{material, 0, -1});
		const int32 index = indices.Element(slot);
		++materials[index].m_nTriangles;
		materialOfTriangle[t] = index;
	}

	for (int slot = indices.FirstIndex(); indices.IsValidIndex(slot); slot = indices.NextIndex(slot))
	{
		Material_t& material = materials[indices.Element(slot)];
		CUtlVector<DetailPropTypeLayer_t> types;
		GetMaterialDetailPropTypes(material.m_hMaterial, types);
		// Such a material keeps group -1, and the last pass skips its triangles.
		if (types.IsEmpty())
			continue;
		// Groups follow the map's walk, so each material records its own group number for the last
		// pass.
		material.m_nGroup = out.Count();
		DetailPropGeometryGroup_t& group = out[out.AddToTail()];
		group.m_hMaterial = material.m_hMaterial;
		group.m_Types = types;
		group.m_Positions.EnsureCapacity(3 * material.m_nTriangles);
		group.m_CornerAttributes.EnsureCapacity(3 * material.m_nTriangles);
	}

	for (int32 t = 0; t < triangles; ++t)
	{
		const int32 groupIndex = materials[materialOfTriangle[t]].m_nGroup;
		if (groupIndex < 0)
			continue;
		DetailPropGeometryGroup_t& group = out[groupIndex];
		group.m_Positions.AddMultipleToTail(3, corners.Base() + 3 * t);
		group.m_CornerAttributes.AddMultipleToTail(3, attributes.Base() + 3 * t);
	}
}
