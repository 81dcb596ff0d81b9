// An animation set: the controls of one character or object, their control-group tree, preset groups, phoneme
// mapping and the operators the controls drive, with an index of the controls by name.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeelementcast.h>

class CDmeControlGroup;
class CDmePresetGroup;
class CDmeOperator;

class CDmeAnimationSet : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeAnimationSet, CDmElement)
	~CDmeAnimationSet() override;

	void OnConstruction() override;
	void OnDestruction() override;
	void OnAttributeArrayElementAdded(CDmAttribute* pAttribute, int first, int last) override;
	void OnAttributeArrayElementRemoved(CDmAttribute* pAttribute, int first, int last) override;
	// After loading: the index is rebuilt from "controls".
	void Resolve() override;

	CDmElementArrayVar<CDmElement>& Controls() { return m_Controls; }
	CDmElementArrayVar<CDmePresetGroup>& PresetGroups() { return m_PresetGroups; }
	CDmElementArrayVar<CDmElement>& Operators() { return m_Operators; }
	CDmeControlGroup* GetRootControlGroup() const;

	// The indexed control of that name (any letter case), or null. The index keeps the first control of a name.
	CDmElement* FindControl(const char* name) const;
	int ControlIndexCount() const;

private:
	struct ControlIndex_t;
	void IndexControl(int index);

	CDmElementArrayVar<CDmElement> m_Controls;
	CDmElementArrayVar<CDmePresetGroup> m_PresetGroups;
	CDmElementArrayVar<CDmElement> m_PhonemeMap;
	CDmElementArrayVar<CDmElement> m_Operators;
	CDmElementVar<CDmeControlGroup> m_RootControlGroup;

	ControlIndex_t* m_pControlIndex = nullptr; // owned
};
