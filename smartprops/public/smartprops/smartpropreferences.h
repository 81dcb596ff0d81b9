// Nested smart-prop references: resolving referenced names to small indices while a definition loads, and the
// queries the map node runs on loaded definitions.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlvector.h>

struct SmartPropDefinitionResource_t;
struct SmartPropParameterDesc_t;
struct SmartPropPathName_t;

// The index that stands for the definition itself.
constexpr int32 SMARTPROP_REFERENCE_SELF = 2147483647;

class CSmartPropReferenceResolver
{
public:
	// ownName: the typed name of the definition being loaded.
	explicit CSmartPropReferenceResolver(const CResourceNameTyped& ownName);

	int32 ResolveReference(const CResourceNameTyped& name);
	const CUtlVector<CResourceNameTyped>& GetNames() const { return m_Names; }

private:
	CResourceNameTyped m_OwnName;
	CUtlVector<CResourceNameTyped> m_Names;
	CUtlHashMap<uint64, int32> m_Index; // name hash -> first position; identity checked against m_Names
};

// Resolves the references of every element of a loaded root in tree order.
void ResolveDefinitionReferences(SmartPropDefinitionResource_t& definition, CSmartPropReferenceResolver& resolver);

const SmartPropDefinitionResource_t* GetReferencedDefinition(const SmartPropDefinitionResource_t* definition, int32 index);
// True when the definition refers to the resource directly or through nested definitions (cycles end).
bool DefinitionReferencesResource(const SmartPropDefinitionResource_t* definition, const SmartPropDefinitionResource_t* resource);
void CollectDefinitionPathNames(const SmartPropDefinitionResource_t* definition, CUtlVector<SmartPropPathName_t>& out);
void DescribeDefinitionParameters(const SmartPropDefinitionResource_t* definition, CUtlVector<SmartPropParameterDesc_t>& out);
