// The connection operator: copies the value one attribute reference names to every attribute its output
// references name.
#pragma once

#include <movieobjects/dmeoperator.h>

class CDmeAttributeReference;

class CDmeConnectionOperator : public CDmeOperator
{
	DME_ELEMENT_CLASS(CDmeConnectionOperator, CDmeOperator)
	~CDmeConnectionOperator() override;

	void OnConstruction() override;
	// Destroys the input reference and the output references with the operator.
	void OnDestruction() override;

	// Dirty also when the input attribute changed since the last refresh.
	bool IsDirty() override;
	void Operate() override;
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

	CDmeAttributeReference* GetInput() const;
	void SetInput(CDmElement* pElement, const char* attributeName, int index = 0);
	// A new output reference in the operator's file.
	void AddOutput(CDmElement* pElement, const char* attributeName, int index = 0);
	int OutputCount() const { return m_Outputs.Count(); }
	CDmeAttributeReference* GetOutput(int index) const;

private:
	DmElementHandle_t m_hInput = DMELEMENT_HANDLE_INVALID;
	CUtlVector<DmElementHandle_t> m_Outputs;
	CDmAttribute* m_pInput = nullptr;
	CDmAttribute* m_pOutputs = nullptr;
};
