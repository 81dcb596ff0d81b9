// The procedural update job of one smart-prop node: prepare on the main thread (reload what the definition decides),
// execute possibly on a pool thread (evaluate the instances that need it), finish on the main thread (load parts,
// store them per placement, tell the document, bring locators, previews and bounds in line).
#pragma once

#include <mapdoclib/document/mapdoc.h>
#include <plinth0/utlvector.h>

class CMapSmartProp;
class CMapSmartPropInstance;

class CMapSmartPropUpdateJob final : public IProceduralUpdateJob
{
public:
	explicit CMapSmartPropUpdateJob(CMapSmartProp* node) : m_pSmartProp(node) {}

	void Prepare() override;
	void Execute() override;
	void Finish() override;

	const CUtlVector<CMapSmartPropInstance*>& GetEvaluatedInstances() const { return m_Instances; }

private:
	CMapSmartProp* m_pSmartProp;
	// The instances Execute evaluated (not owned).
	CUtlVector<CMapSmartPropInstance*> m_Instances;
};
