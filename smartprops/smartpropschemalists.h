// The class tables of the module, one list per family, each kept in its own file.
#pragma once

#include "smartpropschema.h"

struct SmartPropSchemaTableList_t
{
	const SmartPropSchemaTable_t* m_pTables;
	int32 m_nCount;
};

// Elements, the root, variables, choices and filters.
SmartPropSchemaTableList_t GetSmartPropElementSchemaTables();
// The modifier and criteria bases, the operations and the records their lists hold.
SmartPropSchemaTableList_t GetSmartPropOperationSchemaTables();
// Layout elements, deformers and the selection criteria they read.
SmartPropSchemaTableList_t GetSmartPropLayoutSchemaTables();

// Declares the module's opaque types and enum attribute classes (the registration's first step).
void DeclareSmartPropSchemaTypes();

#define SMARTPROP_TABLE_LIST(tables) SmartPropSchemaTableList_t{tables, int32(sizeof(tables) / sizeof((tables)[0]))}
