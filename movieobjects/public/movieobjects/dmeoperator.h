// The operator base: an element that computes some attributes (its outputs) from others (its inputs). The element
// framework asks each operator for both lists, orders the operators so that every one runs after those that write
// its inputs, and runs the dirty ones and what they reach.
#pragma once

#include <datamodel/idmeoperator.h>
#include <movieobjects/dmeclassmacros.h>

class CDmeDag;

// The interface is the primary base; the element part follows it in the object.
class CDmeOperator : public IDmeOperator, public CDmElement
{
	DME_ELEMENT_CLASS(CDmeOperator, CDmElement)

	void OnConstruction() override;

	// The dirty bit is the element's operator-dirty state: set by every change of one of its attributes.
	bool IsDirty() override;
	void ClearDirty() override;
	void Operate() override {}
	// The element's name ("" for an empty name).
	const char* GetOperatorName() const override;
	void GetInputAttributes(CUtlVector<CDmAttribute*>&) override {}
	void GetOutputAttributes(CUtlVector<CDmAttribute*>&) override {}
	void SetSortKey(int key) override { m_nSortKey = key; }
	int GetSortKey() const override { return m_nSortKey; }

	// Appends the operators that feed this one's inputs, each after the operators feeding it; nothing twice. An
	// operator met again while its own gathering runs (operators that feed each other) is skipped, so the walk ends.
	void GatherInputOperators(CUtlVector<CDmeOperator*>& operators);
	// The part of a gathering that a class adds before the feeders: the nodes whose operators come first (a
	// constraint's targets). False when this operator's own part is already under way, which ends the walk there;
	// after true, EndGatheringInputs follows once the feeders are in.
	virtual bool BeginGatheringInputs(CUtlVector<CDmeDag*>& /*nodesFirst*/) { return true; }
	virtual void EndGatheringInputs() {}

	// The operator whose element part this is, or null for an element of another kind.
	static CDmeOperator* FromElement(CDmElement* pElement);

private:
	int m_nSortKey = -1;
};

// Appends the operators that write into the element (directly, or through an attribute reference that names one
// of its attributes), each preceded by the operators it depends on.
void GatherOperatorsForElement(CDmElement* pElement, CUtlVector<CDmeOperator*>& operators);
