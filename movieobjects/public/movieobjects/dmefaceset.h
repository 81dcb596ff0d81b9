// Face sets: polygons that share a material, stored as vertex indices with each polygon closed by -1.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>

class CDmeMaterial;

class CDmeFaceSet : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeFaceSet, CDmElement)

public:
	void OnConstruction() override;

	// Grows "faces" by count zero entries; the position of the first new one.
	int AddIndices(int count);
	// Ignored outside the array or for an equal value.
	void SetIndex(int i, int value) { m_Faces.Set(i, value); }
	// Several entries at once from first (ignored when the range leaves the array).
	void SetIndices(int first, int count, const int* values) { m_Faces.SetMultiple(first, count, values); }
	int GetIndex(int i) const { return m_Faces.IsValidIndex(i) ? m_Faces[i] : -1; }
	int NumIndices() const { return m_Faces.Count(); }
	const CUtlVector<int>& GetIndices() const { return m_Faces.Get(); }
	// Entries from first up to the next -1 or the end; 0 when first is not inside "faces".
	int GetNextPolygonVertexCount(int first) const;
	// Polygons (runs closed by -1, or by the end of the array) in "faces".
	int GetPolygonCount() const;

	// The element of "material", whatever its type; null for none.
	CDmElement* GetMaterial() const;
	void SetMaterial(const CDmElement* pMaterial) { m_Material.Set(pMaterial); }

private:
	CDmArrayVar<int> m_Faces;
	CDmElementVar<CDmeMaterial> m_Material;
};
