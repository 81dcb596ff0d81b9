// The shared marker scope and the check of a built record.
#include <smartprops/smartpropclassdefaults.h>

#include "classdefaultsbuilder.h"

#include <gamedata/fgdfromschema.h>

#include <keyvalues3/kv3transfercontext.h>

// Hands out one shared scope whose two values are both the shared null value, and tells real class
// defaults apart from it: only a scope whose defaults are a table counts as usable.
const KV3TransferScope* NoClassDefaults()
{
	static const KV3TransferScope s_Scope(const_cast<KeyValues3*>(&KV3SharedNullValue()),
		const_cast<KeyValues3*>(&KV3SharedNullValue()));
	return &s_Scope;
}

bool IsUsableClassDefaults(const KV3TransferScope* scope)
{
	return scope && scope->m_pDefaults && scope->m_pDefaults->IsTable();
}

bool NameSmartPropClassDefaults(const char* name, void (*copy)(KeyValues3& out))
{
	RegisterSchemaClassDefaultsFn(name, copy);
	return true;
}
