// Records that list manifests: one per manifest (name, group, mod, source file and line, resource names) and the
// manifests of a module. The system saves them and keeps their class defaults tables; nothing produces or reads
// them.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CKV3TransferSaveContext;
struct KV3TransferScope;

class CManifestInfo
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	CUtlString m_Name;
	CUtlString m_Group;
	CUtlString m_Mod;
	CUtlString m_SourceFile;
	// No line unless the record says one.
	int32 m_nSourceLine = -1;
	CUtlVector<CUtlString> m_Resources;
};

class CModuleManifests
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	CModuleManifests() = default;
	~CModuleManifests(); // the manifests from the last to the first
	CModuleManifests(const CModuleManifests&) = delete;
	CModuleManifests& operator=(const CModuleManifests&) = delete;

	CUtlVector<CManifestInfo> m_Manifests;
};

void SaveManifestInfo(const CManifestInfo& record, CKV3TransferSaveContext* context);
void SaveModuleManifests(const CModuleManifests& record, CKV3TransferSaveContext* context);

// Element operations of a CUtlVector of CManifestInfo (codes of ToolRecordListOps).
int64 ManifestInfoListOps(int32 operation, void* list, int32 a, int32 b);
