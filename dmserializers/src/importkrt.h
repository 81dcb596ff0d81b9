// The film tool's legacy updaters "krt_v1" to "krt_v9".
#pragma once

#include <datamodel/idmserializer.h>

// The base of the film tool's importers; it adds nothing the updaters use.
class CDmeBaseImporter : public IDmLegacyUpdater
{
};

// One legacy version: the name read and the name produced; Update runs this version's fix-up and then the chain
// of the versions after it.
class CKRTBaseImporter : public CDmeBaseImporter
{
public:
	CKRTBaseImporter(const char* version, const char* nextVersion) : m_pVersion(version), m_pNextVersion(nextVersion)
	{
	}
	const char* GetName() const override { return m_pVersion; }
	bool IsLatestVersion() const override;
	bool Update(CDmElement** ppRoot) override;

protected:
	const char* m_pVersion;
	const char* m_pNextVersion;
};

// Registers the nine updaters with the data model, in version order.
void InstallDmxLegacyUpdaters();
