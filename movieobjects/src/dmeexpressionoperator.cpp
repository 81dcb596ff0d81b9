// The expression operator.
#include <movieobjects/dmeexpressionoperator.h>

#include "dmereferrers.h"

#include <datamodel/dmelementfactory.h>
#include <mathlib/inlineexpressioncalculator.h>
#include <plinth0/logging.h>

#include <cstring>

// Evaluates a text expression over the element's own float attributes and stores the number in
// "result". Operate hands the expression and all variables to the calculator anew on each run, so
// it keeps no record of what changed. GetInputAttributes uses the same IsVariable test as Operate,
// which keeps the reported inputs in step with the values read.
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeExpressionOperator, CDmeExpressionOperator, CDmeOperator, 1)
DEFINE_DME_ELEMENT_CLASS(CDmeExpressionOperator)

CDmeExpressionOperator::~CDmeExpressionOperator()
{
	delete m_pCalculator;
}

void CDmeExpressionOperator::OnConstruction()
{
	CDmeOperator::OnConstruction();
	m_pResult = AddMemberAttribute(this, "result", AT_FLOAT, &m_flResult);
	m_pExpression = AddMemberAttribute(this, "expr", AT_STRING, &m_Expression);
	AddMemberAttribute(this, "spewresult", AT_BOOL, &m_bSpewResult);
	m_pCalculator = new CInlineExpressionCalculator;
}

namespace
{
// "result" itself is never a variable; every other float attribute is (a name differing only in case included).
bool IsVariable(const CDmAttribute* pAttr)
{
	// Leaving out "result" keeps the operator from reporting its own output as an input.
	return pAttr->GetType() == AT_FLOAT && strcmp(pAttr->GetName(), "result") != 0;
}
} // namespace

void CDmeExpressionOperator::Operate()
{
	if (!m_pCalculator)
		return;
	m_pCalculator->SetExpression(m_Expression.String(), false);
	for (CDmAttribute* pAttr = FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		if (IsVariable(pAttr))
			m_pCalculator->SetVariable(pAttr->GetName(), pAttr->GetValue<float>());
	float value = 0.0f;
	// A failed evaluation writes 0 instead of keeping the previous result.
	if (!m_pCalculator->Evaluate(&value))
		value = 0.0f;
	if (m_pResult)
		m_pResult->SetValue(value);
	if (m_bSpewResult)
		Msg("%s = '%f'\n", GetName(), value);
}

void CDmeExpressionOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	for (CDmAttribute* pAttr = FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		if (IsVariable(pAttr))
			attrs.AddToTail(pAttr);
	// The text is an input as well: changing it can change the result while the variables stay the
	// same.
	if (m_pExpression)
		attrs.AddToTail(m_pExpression);
}

void CDmeExpressionOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	if (m_pResult)
		attrs.AddToTail(m_pResult);
}
