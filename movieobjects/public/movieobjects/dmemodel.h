// Models: the scene-graph node that roots a model. It lists the model's joints and base poses and owns an axis
// system that says which way is up.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmedag.h>

class CDmeAxisSystem;
class CDmeTransformList;

class CDmeModel : public CDmeDag
{
	DME_ELEMENT_CLASS(CDmeModel, CDmeDag)

public:
	void OnConstruction() override;
	void OnDestruction() override;

	int GetJointCount() const { return m_JointList.Count(); }
	CDmeDag* GetJoint(int i) const { return m_JointList.Element(i); }
	int AddJoint(const CDmElement* pJoint) { return m_JointList.AddToTail(pJoint); }
	int GetBaseStateCount() const { return m_BaseStates.Count(); }
	CDmeTransformList* GetBaseState(int i) const;
	int AddBaseState(const CDmElement* pList) { return m_BaseStates.AddToTail(pList); }
	const char* GetUpAxis() const { return m_UpAxis.GetString(); }
	CDmeAxisSystem* GetAxisSystem() const;

private:
	CDmElementArrayVar<CDmeDag> m_JointList;
	CDmElementArrayVar<CDmeTransformList> m_BaseStates;
	CDmVar<CUtlSymbolLarge> m_UpAxis;
	CDmElementVar<CDmeAxisSystem> m_AxisSystem;
};
