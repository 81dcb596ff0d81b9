// Named values of a particle system: the reference every input holds, the table references resolve against, the
// list inputs record their control points into, and the declaration records with their KeyValues3 forms.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <particleslib/particleenums.h>
#include <plinth0/logging.h>
#include <plinth0/utlstring.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The library's channel "ParticlesLib" (default severity 2).
LoggingChannelID_t ParticlesLibChannel();

// Seeded, case-blind token of a name; 0 for the empty name.
uint32 ParticleNameToken(const char* name);

// A name with its token, and the declaration index it resolved to (-1 until resolved; never stored).
class CParticleNamedValueRef
{
public:
	void SetName(const char* name);
	const char* GetName() const { return m_Name.Get(); }
	uint32 GetToken() const { return m_nToken; }

	int32 m_nIndex = -1;

private:
	CUtlString m_Name;
	uint32 m_nToken = 0;
};

struct ParticleNamedValueEntry_t
{
	uint32 m_nToken;
	int32 m_nUnused;
	CUtlString m_Name;
	CPulseValueFullType m_Type;
};

class CParticleNamedValueTable
{
public:
	// Null reads as empty in the warning.
	void SetSystemName(const char* name) { m_SystemName = name ? name : ""; }
	void SetSilent(bool silent) { m_bSilent = silent; }

	// Found (exact case): the declaration's index, whatever type is asked. Missing: a warning unless silenced, and
	// a fallback declaration of the requested type.
	void ResolveReference(CParticleNamedValueRef& reference, const CPulseValueFullType& type);
	int32 FindOrAddDeclaration(const char* name, const CPulseValueFullType& type);

	int32 GetDeclarationCount() const { return int32(m_Declarations.size()); }
	const ParticleNamedValueEntry_t& GetDeclaration(int32 index) const { return *m_Declarations[size_t(index)]; }
	int32 GetFallbackCount() const { return int32(m_Fallbacks.size()); }

private:
	std::vector<std::unique_ptr<ParticleNamedValueEntry_t>> m_Declarations;
	std::unordered_map<std::string, int32> m_Index;
	std::vector<std::pair<std::string, CPulseValueFullType>> m_Fallbacks;
	bool m_bSilent = false;
	std::string m_SystemName;
};

struct ParticleControlPointUse_t
{
	int32 m_nControlPoint;
	int32 m_nSecondIndex;
	int32 m_nKind;
	bool m_bFlag;
	float32 m_vDefault[3];
};

class CParticleControlPointUseList
{
public:
	// A negative control point records nothing; repeated calls append repeated records.
	void AddControlPointUse(int32 controlPoint, int32 kind, bool flag);
	int32 Count() const { return int32(m_Uses.size()); }
	const ParticleControlPointUse_t& operator[](int32 i) const { return m_Uses[size_t(i)]; }

private:
	std::vector<ParticleControlPointUse_t> m_Uses;
};

// How a declared named value is bound, or what literal it takes.
struct ParticleNamedValueConfiguration_t
{
	CUtlString m_ConfigName;
	KeyValues3 m_ConfigValue;
	CUtlString m_BoundValuePath;
	int32 m_iAttachType = PATTACH_INVALID;
	CUtlString m_strEntityScope;
	CUtlString m_strAttachmentName;

	void LoadFromKV3(const KeyValues3& value);
	void SaveToKV3(KeyValues3* table) const;
};

struct ParticleNamedValueSource_t
{
	CUtlString m_Name;
	bool m_IsPublic = true;
	CPulseValueFullType m_ValueType;
	ParticleNamedValueConfiguration_t m_DefaultConfig;

	void LoadFromKV3(const KeyValues3& value);
	void SaveToKV3(KeyValues3* table) const;
};

class CParticleVariableRef
{
public:
	CUtlString m_variableName;
	CPulseValueFullType m_variableType;

	void LoadFromKV3(const KeyValues3& value);
	void SaveToKV3(KeyValues3* table) const;
};
