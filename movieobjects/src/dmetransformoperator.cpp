// The transform operator.
#include <movieobjects/dmetransformoperator.h>

#include "dmereferrers.h"

#include <datamodel/dmelementfactory.h>
#include <mathlib/quaternion.h>

// Copies seven float inputs into the position and orientation of a target transform each time it
// operates. The inputs are attributes of the operator itself, while the outputs belong to the
// transform it refers to. The input and output lists report these attributes to whoever asks what
// the operator reads and writes.
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeTransformOperator, CDmeTransformOperator, CDmeOperator, 1)
DEFINE_DME_ELEMENT_CLASS(CDmeTransformOperator)

namespace
{
// The order fixes the meaning of the value slots: Operate reads 0 to 2 as the position and 3 to 6
// as the orientation in x, y, z, w order. Reordering the names would feed inputs to the wrong
// components.
constexpr const char* s_ValueNames[7] = {"positionX", "positionY", "positionZ", "orientationX", "orientationY",
	"orientationZ", "orientationW"};
}

void CDmeTransformOperator::OnConstruction()
{
	CDmeOperator::OnConstruction();
	AddMemberAttribute(this, "transform", AT_ELEMENT, &m_hTransform, 0, "DmeTransform");
	for (int i = 0; i < 7; ++i)
		m_pValues[i] = AddMemberAttribute(this, s_ValueNames[i], AT_FLOAT, &m_Values[i]);
}

CDmElement* CDmeTransformOperator::GetTransform() const
{
	// Resolved from the handle on each call; Operate and GetOutputAttributes both do nothing when
	// it gives null.
	return g_pDataModel->GetElement(m_hTransform);
}

void CDmeTransformOperator::Operate()
{
	CDmElement* pTransform = GetTransform();
	if (!pTransform)
		return;
	// A target without the attribute gets one, so the element need not already carry a position or
	// an orientation.
	CDmAttribute* pPosition = pTransform->FindAttribute("position");
	if (!pPosition)
		pPosition = pTransform->CreateAttribute("position", AT_VECTOR3);
	if (pPosition)
	{
		if (pPosition->GetType() != AT_VECTOR3)
			pPosition->GetValue<Vector>(); // the typed-read message; the value stays
		else
			pPosition->SetValue(Vector(m_Values[0], m_Values[1], m_Values[2]));
	}
	CDmAttribute* pOrientation = pTransform->FindAttribute("orientation");
	if (!pOrientation)
		pOrientation = pTransform->CreateAttribute("orientation", AT_QUATERNION);
	if (!pOrientation)
		return;
	pOrientation->SetValue(Quaternion(m_Values[3], m_Values[4], m_Values[5], m_Values[6]));
}

void CDmeTransformOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	for (CDmAttribute* pValue : m_pValues)
		if (pValue)
			attrs.AddToTail(pValue);
}

void CDmeTransformOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	CDmElement* pTransform = GetTransform();
	if (!pTransform)
		return;
	// Nothing is created here: a target that lacks an attribute reports no output for it until
	// Operate has added it.
	if (CDmAttribute* pPosition = pTransform->FindAttribute("position"))
		attrs.AddToTail(pPosition);
	if (CDmAttribute* pOrientation = pTransform->FindAttribute("orientation"))
		attrs.AddToTail(pOrientation);
}
