// The transform operator: assembles a transform element's position and orientation from seven float attributes.
#pragma once

#include <movieobjects/dmeoperator.h>

class CDmeTransformOperator : public CDmeOperator
{
	DME_ELEMENT_CLASS(CDmeTransformOperator, CDmeOperator)

	void OnConstruction() override;
	void Operate() override;
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	// The transform's "position" and "orientation", each when present.
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

	CDmElement* GetTransform() const;

private:
	DmElementHandle_t m_hTransform = DMELEMENT_HANDLE_INVALID;
	// positionX, positionY, positionZ, orientationX, orientationY, orientationZ, orientationW; all 0 at first, so
	// the first orientation written is the zero quaternion.
	float m_Values[7] = {};
	CDmAttribute* m_pValues[7] = {};
};
