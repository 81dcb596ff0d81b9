// Models: joints, base poses and the owned axis system.
#include <movieobjects/dmeaxissystem.h>
#include <movieobjects/dmemodel.h>
#include <movieobjects/dmetransformlist.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <movieobjects/dmeelementcast.h>

// Sets up a model's attributes and ties the life of its axis system element to the model. A newly
// made model creates its own axis system, while one being unserialized is left without until the
// data supplies it; destruction clears the reference and destroys the element.
IMPLEMENT_DME_CLASS(DmeModel, CDmeModel, CDmeDag)

void CDmeModel::OnConstruction()
{
	BaseClass::OnConstruction();
	m_JointList.Init(this, "jointList");
	m_BaseStates.Init(this, "baseStates");
	m_UpAxis.InitAndSet(this, "upAxis", DmInternString("Y"));
	m_AxisSystem.Init(this, "axisSystem", FATTRIB_MUSTCOPY);
	// A file being read brings its own axis system.
	if (g_pDataModel->IsUnserializing())
		return;
	m_AxisSystem.Set(g_pDataModel->CreateElement("DmeAxisSystem", nullptr, GetFileId()));
}

CDmeTransformList* CDmeModel::GetBaseState(int i) const
{
	return m_BaseStates.Element(i);
}

CDmeAxisSystem* CDmeModel::GetAxisSystem() const
{
	return m_AxisSystem.GetElement();
}

void CDmeModel::OnDestruction()
{
	// The handle is saved before the reference is cleared, as it is still needed for the destroy.
	// An axis system that no longer resolves is skipped.
	const DmElementHandle_t hAxisSystem = m_AxisSystem.GetHandle();
	m_AxisSystem.Set(DMELEMENT_HANDLE_INVALID);
	if (hAxisSystem != DMELEMENT_HANDLE_INVALID && g_pDataModel->GetElement(hAxisSystem))
		g_pDataModel->DestroyElement(hAxisSystem);
	BaseClass::OnDestruction();
}
