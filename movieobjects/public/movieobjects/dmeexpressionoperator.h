// The expression operator: evaluates the text of "expr" over the element's other float attributes (each a
// variable named by its attribute name) and stores the value in "result".
#pragma once

#include <movieobjects/dmeoperator.h>

class CInlineExpressionCalculator;

class CDmeExpressionOperator : public CDmeOperator
{
	DME_ELEMENT_CLASS(CDmeExpressionOperator, CDmeOperator)
	~CDmeExpressionOperator() override;

	void OnConstruction() override;
	void Operate() override;
	// Every float attribute but "result", in the element's attribute order, then "expr".
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

	float GetResult() const { return m_flResult; }

private:
	float m_flResult = 0.0f;
	CUtlSymbolLarge m_Expression;
	bool m_bSpewResult = false;
	CDmAttribute* m_pResult = nullptr;
	CDmAttribute* m_pExpression = nullptr;
	CInlineExpressionCalculator* m_pCalculator = nullptr;
};
