#include <particleslib/particleinput.h>

#include <keyvalues3/keyvalues3.h>
#include <schemasystem/schemasystem.h>

uint64 ParticleAttributeBit(ParticleAttributeIndex_t attribute)
{
	// Negative numbers name no attribute; shifting by them would be undefined.
	if (attribute < 0)
		return 0;
	return uint64(1) << (attribute % 64);
}

const SchemaClassBinding* CParticleInput::GetSchemaBinding() const
{
	return SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(GetClassName());
}

const KeyValues3& CParticleInput::GetClassDefaults()
{
	static const KeyValues3 s_Empty(KV3_TYPE_TABLE);
	return s_Empty;
}
