// Input and output declarations of an entity class.
#pragma once

#include <gamedata/gamedatatypes.h>
#include <keyvalues3/keyvalues3.h>

class CKV3TransferLoadContext;

class CClassInputOutputBase
{
public:
	CClassInputOutputBase();
	virtual ~CClassInputOutputBase() = default;
	CClassInputOutputBase(const CClassInputOutputBase&) = delete;
	CClassInputOutputBase& operator=(const CClassInputOutputBase&) = delete;

	// Name, value type, plug type, origin, description and a deep copy of the metadata.
	CClassInputOutputBase* CopyFrom(const CClassInputOutputBase& other);
	bool HasName(const char* name) const;
	void LoadFromKV3(CKV3TransferLoadContext& context);

	const char* GetName() const { return m_sName.Get(); }
	const char* GetDescription() const { return m_Description.Get(); }

	KeyValues3 m_MetaData;
	CUtlString m_sName;
	int32 m_eType = -1;
	int32 m_PlugType = PLUG_TYPE_UNKNOWN;
	int32 m_nOrigin = 0; // 1: read from game-data text
	CUtlString m_Description;
};

class CClassInput : public CClassInputOutputBase
{
public:
	CClassInput() { m_PlugType = PLUG_TYPE_INPUT; }
};

class CClassOutput : public CClassInputOutputBase
{
public:
	CClassOutput() { m_PlugType = PLUG_TYPE_OUTPUT; }
};

// Sets the value type by name; -1 (declaration unchanged) when the name is no value type.
int32 SetIOTypeByName(CClassInputOutputBase* declaration, const char* typeName);
