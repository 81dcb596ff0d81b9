// The base of the particle inputs: the preparation queries an operator makes of each of its inputs.
#pragma once

#include <plinth0/platform.h>

class CParticleControlPointUseList;
class CParticleNamedValueTable;
struct SchemaClassBinding;

// A signed particle attribute number.
using ParticleAttributeIndex_t = int32;

// Bit (attribute mod 64) of an attribute mask; a negative attribute sets no bit.
uint64 ParticleAttributeBit(ParticleAttributeIndex_t attribute);

class CParticleInput
{
public:
	virtual ~CParticleInput() = default;

	// The name of the object's own class, and its binding once the schema is installed (null before).
	virtual const char* GetClassName() const { return "CParticleInput"; }
	const SchemaClassBinding* GetSchemaBinding() const;

	virtual void ReportControlPointUsage(CParticleControlPointUseList& /*uses*/) const {}
	virtual void BindNamedValues(CParticleNamedValueTable& /*table*/) {}
	virtual void AssignRandomStorage(int32& /*counter*/) {}
	virtual void MarkPrepared() { m_bPrepared = true; }
	virtual bool IsPerParticle() const { return false; }
	virtual uint64 GetAttributesRead() const { return 0; }
	virtual uint64 GetInitialAttributesRead() const { return 0; }

	// The base has no members: its defaults are an empty table.
	static const class KeyValues3& GetClassDefaults();

	bool m_bPrepared = false;
};
