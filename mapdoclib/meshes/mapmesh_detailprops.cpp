// Mesh nodes and the document's detail props: a mesh is tracked while a material of it names detail-prop types, and
// hands its triangles, one material per triangle and the corners' paint values to the detail-prop manager.
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/detailpropobjectmanager.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mathlib/matrix3x4.h>
#include <toolrenderutils/toolmaterials.h>

void CMapMesh::UpdateDetailPropRegistration(CMapDoc* doc)
{
	CDetailPropObjectManager* objects = doc ? doc->GetDetailPropObjects() : nullptr;
	if (!objects)
		return;
	const int32 materials = m_Mesh.GetEffectiveMaterialNames().Count();
	for (int32 i = 0; i < materials; ++i)
	{
		if (MaterialHasDetailProps(m_Mesh.GetMaterial(i).Get()))
		{
			objects->RegisterObject(this);
			return;
		}
	}
	objects->RemoveObject(this);
}

void GatherNodeDetailPropGeometry(CMapNode* node, DetailPropNodeGeometry_t* out)
{
	if (!node || !out)
		return;
	// Contributing, unculled and in node space: the manager places the props in object space and moves them with
	// the object's transform.
	constexpr int32 kDetailPropGatherFlags = 0x4F;
	CUtlVector<GatheredCornerData_t> corners;
	CUtlVector<CMaterialHandle> materials;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	node->GatherGeometryRecursive(nullptr, kDetailPropGatherFlags, false, identity, &out->m_Corners, nullptr, &corners,
		&materials);

	out->m_Materials.EnsureCapacity(out->m_Materials.Count() + materials.Count());
	for (const CMaterialHandle& material : materials)
		out->m_Materials.AddToTail(material.Get());
	// The paint blend parameters are the layer values, the detail weight the placement scalar.
	out->m_Attributes.EnsureCapacity(out->m_Attributes.Count() + corners.Count());
	for (const GatheredCornerData_t& corner : corners)
	{
		DetailPropCornerAttributes_t& attributes = out->m_Attributes[out->m_Attributes.AddToTail()];
		for (int c = 0; c < 4; ++c)
		{
			attributes.m_flLayers[c] = corner.m_vBlendParams[c];
			attributes.m_flUnused[c] = corner.m_vSecond[c];
		}
		attributes.m_vTexCoord = corner.m_vTexcoord;
		attributes.m_flPlacementScalar = corner.m_flDetailWeight;
	}
}
