// The 31 DMX formats: name, description, extension, current version, default encoding, and the step loop that
// brings an older graph forward one version per step.
#pragma once

#include <datamodel/idmserializer.h>

// One update step: the root reference and the pass flag that the element walk's visit marks alternate on.
using DmUpdateStepFn_t = bool (*)(CDmElement** ppRoot, bool bPass);
// Runs an element step on the root and every element reachable from it, each once per pass.
using DmElementStepFn_t = bool (*)(CDmElement* pElement);
bool ApplyStepToElementTree(DmElementStepFn_t step, CDmElement** ppElement, bool bPass);

class CDmFormatUpdater : public IDmFormatUpdater
{
public:
	// steps: a table ended by a null entry, or null when no table exists yet; stepCount: the number of versions
	// the format has steps for (current version - 1).
	CDmFormatUpdater(const char* name, const char* description, const char* extension, int version,
		const char* encoding, const DmUpdateStepFn_t* steps, int stepCount)
		: m_pName(name), m_pDescription(description), m_pExtension(extension), m_nVersion(version),
		  m_pEncoding(encoding), m_pSteps(steps), m_nStepCount(stepCount)
	{
	}
	const char* GetName() const override { return m_pName; }
	const char* GetDescription() const override { return m_pDescription; }
	const char* GetExtension() const override { return m_pExtension; }
	int GetCurrentVersion() const override { return m_nVersion; }
	const char* GetDefaultEncoding() const override { return m_pEncoding; }
	bool Update(CDmElement** ppRoot, int sourceVersion) override;
	// The step (counting from 1) that failed the last Update, or 0.
	int GetFailedStep() const { return m_nFailedStep; }

private:
	const char* m_pName;
	const char* m_pDescription;
	const char* m_pExtension;
	int m_nVersion;
	const char* m_pEncoding;
	const DmUpdateStepFn_t* m_pSteps;
	int m_nStepCount;
	int m_nFailedStep = 0;
};

// The format updaters in registration order.
int GetDmFormatUpdaterCount();
IDmFormatUpdater* GetDmFormatUpdater(int index);
