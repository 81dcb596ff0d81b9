// The morph operator: named weight elements set the weights of the same-named delta states of a mesh.
#pragma once

#include <movieobjects/dmeoperator.h>

class CDmeMesh;

class CDmeMorphOperator : public CDmeOperator
{
	DME_ELEMENT_CLASS(CDmeMorphOperator, CDmeOperator)
	~CDmeMorphOperator() override;

	void OnConstruction() override;
	void Operate() override;
	// The weights, then the base state's and every delta state's geometry arrays.
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	// The mesh's own "coordinates", "normals" and "textureCoordinates", each when present.
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

	CDmeMesh* GetMesh() const;
	void SetMesh(CDmeMesh* pMesh);
	// A new weight element named after a delta state, with its "weight" attribute.
	CDmElement* AddDeltaStateWeight(const char* name, float weight);

private:
	DmElementHandle_t m_hMesh = DMELEMENT_HANDLE_INVALID;
	CUtlVector<DmElementHandle_t> m_DeltaStateWeights;
	CUtlSymbolLarge m_BaseStateName;
	CDmAttribute* m_pDeltaStateWeights = nullptr;
};
