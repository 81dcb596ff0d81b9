// The definition header a smart-prop node keeps (which version of a definition and of its classes it was last
// evaluated with), and the variable comparison record of filters and selection criteria.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
struct KV3TransferScope;

struct SmartPropClassVersion_t
{
	CUtlString m_ClassName;
	int32 m_nVersion = 0;
};

struct SmartPropDefinitionHeader_t
{
	bool IsValid() const { return m_nDefinitionVersion >= 0; }
	void Clear();
	// True when the versions differ or a class both lists hold has different versions.
	bool Differs(const SmartPropDefinitionHeader_t& other) const;

	// Loading sorts the class list by name (ASCII case-blind).
	void Load(CKV3TransferLoadContext* context);
	void Save(CKV3TransferSaveContext* context) const;

	int32 m_nDefinitionVersion = -1;
	CUtlVector<SmartPropClassVersion_t> m_ClassVersions;
};

class CSmartPropVariableComparison
{
public:
	void Load(CKV3TransferLoadContext* context);
	void Save(CKV3TransferSaveContext* context) const;

	CUtlString m_Name;
	KeyValues3 m_Value;
	int32 m_Comparison = 0; // SmartPropComparison_t
};

// A comparison operator read from any KV3 value: names case-blind, numbers truncated with the cast reports.
int32 LoadComparisonMember(CKV3TransferLoadContext* context, const KeyValues3& value);
