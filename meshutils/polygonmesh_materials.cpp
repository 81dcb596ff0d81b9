// The material list of a polygon mesh and its two texture-coordinate sets.
#include "polygonmesh_internal.h"

#include <meshutils/polygonmeshtexcoordsets.h>

namespace
{
// Material flag bits: not drawn, not drawn but still blocking light.
constexpr int32 MATERIAL_EXCLUDED_BITS = 1 | 4;
} // namespace

const TexcoordSetAttributes_t& GetTexcoordSetAttributes(int nSet)
{
	static const TexcoordSetAttributes_t s_Sets[2] = {
		{PMSA_TEXCOORD, PMSA_TEXTUREAXISU, PMSA_TEXTUREAXISV, PMSA_TEXTURESCALE},
		{PMSA_TEXCOORD1, PMSA_TEXTUREAXISU1, PMSA_TEXTUREAXISV1, PMSA_TEXTURESCALE1},
	};
	// Any set number other than 0 picks the second row, so 2 or -1 yields the attributes of set 1
	// rather than an error.
	return s_Sets[nSet == 0 ? 0 : 1];
}

int GetTexcoordSetChangeFlags(int nSet)
{
	// Here 3 stands for both sets at once, 0x20 | 0x40 = 0x60, while 2 gives no flags.
	switch (nSet)
	{
	case 0:
		return 0x20;
	case 1:
		return 0x40;
	case 3:
		return 0x60;
	default:
		return 0;
	}
}

const char* CPolygonMesh::GetMaterialName(int nIndex) const
{
	if (nIndex < 0 || nIndex >= m_Materials.Count())
		return nullptr;
	return m_Materials[nIndex].m_Name.Get();
}

void CPolygonMesh::GetMaterialNames(CUtlVector<CUtlString>& out) const
{
	out.SetCount(m_Materials.Count());
	for (int i = 0; i < m_Materials.Count(); ++i)
		out[i] = m_Materials[i].m_Name.Get();
}

int32 CPolygonMesh::GetMaterialFlags(int nIndex) const
{
	if (nIndex < 0 || nIndex >= m_Materials.Count())
		return 0;
	return m_Materials[nIndex].m_nFlags;
}

bool CPolygonMesh::IsMaterialIncluded(int nIndex) const
{
	// A bad index must be refused here: GetMaterialFlags answers 0 for it, which by the mask test
	// alone would count as included.
	if (nIndex < 0 || nIndex >= m_Materials.Count())
		return false;
	return (m_Materials[nIndex].m_nFlags & MATERIAL_EXCLUDED_BITS) == 0;
}

void CPolygonMesh::ClearMaterialFlags(int nIndex, int32 nBits)
{
	RunDeferredRefreshBeforeChange();
	if (nIndex < 0 || nIndex >= m_Materials.Count())
		return;
	m_Materials[nIndex].m_nFlags &= ~nBits;
	// The counter rises even when none of the bits was set.
	++m_nMaterialCounter;
}

bool CPolygonMesh::RemoveMaterial(int nIndex)
{
	RunDeferredRefreshBeforeChange();
	if (nIndex < 0 || nIndex >= m_Materials.Count())
		return false;
	// The last material moves into the gap: removing 1 of 4 puts material 3 at index 1, so an
	// index kept for the last one goes stale.
	m_Materials.FastRemove(nIndex);
	++m_nMaterialCounter;
	return true;
}

bool CPolygonMesh::SetMaterialName(int nIndex, const char* pszName)
{
	RunDeferredRefreshBeforeChange();
	if (nIndex < 0 || nIndex >= m_Materials.Count())
		return false;
	PolygonMeshMaterial_t& material = m_Materials[nIndex];
	// A null name blanks the slot and its flags but keeps the slot, so other indices hold; a real
	// name leaves the flags alone.
	if (pszName)
	{
		material.m_Name = pszName;
	}
	else
	{
		material.m_Name.Purge();
		material.m_nFlags = 0;
	}
	++m_nMaterialCounter;
	return true;
}

PolygonMeshStreamId_t CPolygonMesh::GetTexcoordStreamId(int nSet) const
{
	// Checked before the look-up, which would take set 2 for set 1.
	if (nSet < 0 || nSet > 1)
		return POLYGONMESH_INVALID_STREAM;
	return m_FaceVertexData.GetStreamTable().GetStandardStream(GetTexcoordSetAttributes(nSet).m_nCornerCoordinates);
}

bool CPolygonMesh::HasTexcoordSet(int nSet) const
{
	return GetTexcoordStreamId(nSet) != POLYGONMESH_INVALID_STREAM;
}

void CPolygonMesh::GetTexcoordSets(CUtlVector<int>& out) const
{
	// Sets are appended in ascending order, after whatever the list already holds.
	for (int nSet = 0; nSet < 2; ++nSet)
	{
		if (HasTexcoordSet(nSet))
			out.AddToTail(nSet);
	}
}
