// The class tables of the module, one list per family, each kept in its own file.
#pragma once

#include "smartpropschema.h"

// Elements, the root, variables, choices and filters.
SchemaFieldTableList_t GetSmartPropElementSchemaTables();
// The modifier and criteria bases, the operations and the records their lists hold.
SchemaFieldTableList_t GetSmartPropOperationSchemaTables();
// Layout elements, deformers and the selection criteria they read.
SchemaFieldTableList_t GetSmartPropLayoutSchemaTables();
// The smart-prop Pulse cells.
SchemaFieldTableList_t GetSmartPropPulseSchemaTables();

// Declares the module's opaque types and enum attribute classes (the registration's first step).
void DeclareSmartPropSchemaTypes();

