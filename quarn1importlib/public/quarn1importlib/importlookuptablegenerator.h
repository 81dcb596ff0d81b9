// The particle import-table generator: its table-writing step is retired, so a run ends with a fatal error.
#pragma once

#include <plinth0/utlvector.h>

class CUtlBuffer;
struct SchemaClassBinding;

#define QUARN1IMPORT_GENERATED_LOOKUP_FILE "_generated_import_lookup_tables_new.cpp"

[[noreturn]] void GenerateImportLookups();
// The particle classes the generator reads, looked up in the schema system's global type scope.
enum ParticleSchemaClass_t
{
	PARTICLE_SCHEMA_SYSTEM_DEFINITION = 0, // CParticleSystemDefinition
	PARTICLE_SCHEMA_OPERATOR_INSTANCE,     // CParticleOperatorInstance
	PARTICLE_SCHEMA_CHILDREN_INFO,         // ParticleChildrenInfo_t
	PARTICLE_SCHEMA_VISIBILITY_INPUTS,     // CParticleVisibilityInputs
	PARTICLE_SCHEMA_PATH_PARAMETERS,       // CPathParameters
	PARTICLE_SCHEMA_CLASS_COUNT
};
struct ParticleSchemaClasses_t
{
	const SchemaClassBinding* m_pClasses[PARTICLE_SCHEMA_CLASS_COUNT] = {};
	// Every class derived from CParticleOperatorInstance, in name order.
	CUtlVector<const SchemaClassBinding*> m_OperatorClasses;
};
// What the last HookupSchemaBindings found; kept for the run.
const ParticleSchemaClasses_t& GetParticleSchemaClasses();

// Looks the particle classes up (each missing one reported as an error) and lists the operator classes; false when
// a class is missing.
bool HookupSchemaBindings();
[[noreturn]] void Generate_OperatorNameConversion(CUtlBuffer& out);
// The header text of a generated table file.
void WriteGeneratedFileHeader(CUtlBuffer& out);
