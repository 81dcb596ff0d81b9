// Components: member subsets of a mesh.
#include <movieobjects/dmecomponent.h>

#include <datamodel/dmelementfactory.h>
#include <movieobjects/dmeelementcast.h>

IMPLEMENT_DME_CLASS(DmeComponent, CDmeComponent, CDmElement)
IMPLEMENT_DME_CLASS(DmeSingleIndexedComponent, CDmeSingleIndexedComponent, CDmeComponent)

void CDmeComponent::OnConstruction()
{
	BaseClass::OnConstruction();
	m_nComponentType.InitAndSet(this, "componentType", -1);
	m_bComplete.Init(this, "complete");
}

int CDmeComponent::GetComponentType() const
{
	const int type = m_nComponentType;
	return type == 0 || type == 1 ? type : -1;
}

bool CDmeComponent::IsEqual(const CDmeComponent* pOther) const
{
	return pOther && GetComponentType() == pOther->GetComponentType() && Count() == pOther->Count() &&
		IsComplete() == pOther->IsComplete();
}

void CDmeComponent::Clear()
{
	m_bComplete.Set(false);
}

void CDmeSingleIndexedComponent::OnConstruction()
{
	BaseClass::OnConstruction();
	m_nCompleteCount.Init(this, "completeCount");
	m_Components.Init(this, "components");
	m_Weights.Init(this, "weights");
}

int CDmeSingleIndexedComponent::Count() const
{
	return IsComplete() ? m_nCompleteCount.Get() : m_Components.Count();
}

void CDmeSingleIndexedComponent::Clear()
{
	BaseClass::Clear();
	m_nCompleteCount.Set(0);
	m_Components.RemoveAll();
	m_Weights.RemoveAll();
}

bool CDmeSingleIndexedComponent::GetComponent(int i, int* pMember, float* pWeight) const
{
	if (i < 0 || i >= Count())
		return false;
	int member = i;
	float weight = 1.0f;
	if (!IsComplete())
	{
		member = m_Components[i];
		// A file may hold fewer weights than members: the rest weigh 1.
		if (m_Weights.IsValidIndex(i))
			weight = m_Weights[i];
	}
	if (pMember)
		*pMember = member;
	if (pWeight)
		*pWeight = weight;
	return true;
}

void CDmeSingleIndexedComponent::AddComponent(int member, float weight)
{
	m_Components.AddToTail(member);
	m_Weights.AddToTail(weight);
}
