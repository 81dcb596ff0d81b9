// Components: a subset of a mesh's vertices or faces, all of them ("complete") or a list of member indices with a
// weight each. The mesh's bounds queries take one to limit themselves to the subset.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>

class CDmeComponent : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeComponent, CDmElement)

public:
	void OnConstruction() override;

	virtual int Count() const { return 0; }
	// Same kind (anything but 0 and 1 counts as -1), same Count and same "complete"; members are not compared.
	virtual bool IsEqual(const CDmeComponent* pOther) const;
	virtual void Clear();

	// 0 or 1, or -1 for any other stored value.
	int GetComponentType() const;
	bool IsComplete() const { return m_bComplete; }
	void SetComponentType(int type) { m_nComponentType.Set(type); }
	void SetComplete(bool complete) { m_bComplete.Set(complete); }

protected:
	CDmVar<int> m_nComponentType;
	CDmVar<bool> m_bComplete;
};

class CDmeSingleIndexedComponent : public CDmeComponent
{
	DME_ELEMENT_CLASS(CDmeSingleIndexedComponent, CDmeComponent)

public:
	void OnConstruction() override;

	// "completeCount" when complete, else the number of members.
	int Count() const override;
	void Clear() override;

	// Member i and its weight; false when i is not below Count. A member without a weight entry weighs 1.
	bool GetComponent(int i, int* pMember, float* pWeight) const;
	void AddComponent(int member, float weight);
	void SetCompleteCount(int count) { m_nCompleteCount.Set(count); }

private:
	CDmVar<int> m_nCompleteCount;
	CDmArrayVar<int> m_Components;
	CDmArrayVar<float> m_Weights;
};
