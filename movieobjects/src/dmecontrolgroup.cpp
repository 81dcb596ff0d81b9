// Control groups, transform controls and rig handles.
#include <movieobjects/dmecontrolgroup.h>
#include <movieobjects/dmerighandle.h>
#include <movieobjects/dmetransformcontrol.h>

#include <movieobjects/dmechannel.h>
#include <movieobjects/dmerigconstraintoperators.h>
#include <movieobjects/dmedag.h>
#include <movieobjects/dmetransform.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>

IMPLEMENT_DME_CLASS(DmeControlGroup, CDmeControlGroup, CDmElement)
IMPLEMENT_DME_CLASS(DmeTransformControl, CDmeTransformControl, CDmElement)
IMPLEMENT_DME_CLASS(DmeRigHandle, CDmeRigHandle, CDmeDag)

void CDmeControlGroup::OnConstruction()
{
	m_Children.Init(this, "children");
	m_Controls.Init(this, "controls");
	m_GroupColor.InitAndSet(this, "groupColor", Color(200, 200, 200, 255));
	m_ControlColor.InitAndSet(this, "controlColor", Color(200, 200, 200, 255));
	m_bVisible.InitAndSet(this, "visible", true);
	m_bSelectable.InitAndSet(this, "selectable", true);
	m_bSnappable.InitAndSet(this, "snappable", true);
}

void CDmeTransformControl::OnConstruction()
{
	m_ValuePosition.Init(this, "valuePosition");
	m_ValueOrientation.InitAndSet(this, "valueOrientation", Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
	m_PositionChannel.Init(this, "positionChannel");
	m_OrientationChannel.Init(this, "orientationChannel");
}

CDmeChannel* CDmeTransformControl::GetPositionChannel() const
{
	return m_PositionChannel.GetElement();
}

CDmeChannel* CDmeTransformControl::GetOrientationChannel() const
{
	return m_OrientationChannel.GetElement();
}

void CDmeTransformControl::SetPositionChannel(CDmeChannel* pChannel)
{
	m_PositionChannel.Set(pChannel);
}

void CDmeTransformControl::SetOrientationChannel(CDmeChannel* pChannel)
{
	m_OrientationChannel.Set(pChannel);
}

CDmeDag* CDmeTransformControl::GetControlledDag() const
{
	CDmeChannel* pChannel = GetPositionChannel();
	if (!pChannel)
		pChannel = GetOrientationChannel();
	if (!pChannel)
		return nullptr;
	CDmElement* pTo = pChannel->GetToElement();
	if (!pTo)
		return nullptr;
	if (pTo->IsA(CDmeTransform::GetStaticTypeSymbol()))
		return FindDagForTransform(static_cast<CDmeTransform*>(pTo));
	if (pTo->IsA(CDmeConstraintSlave::GetStaticTypeSymbol()))
		return static_cast<CDmeConstraintSlave*>(pTo)->GetDag();
	return nullptr;
}

Vector GetDefaultPosition(const CDmElement* pElement)
{
	const CDmAttribute* pAttribute = pElement ? pElement->FindAttribute("defaultPosition") : nullptr;
	if (!pAttribute)
		return Vector(0.0f, 0.0f, 0.0f);
	// A typed read of another type reports the mismatch and gives the zero vector.
	return pAttribute->GetValue<Vector>();
}
