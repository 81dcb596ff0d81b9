// The operations' entry in the unit's class lists: building each binding puts the class in the type scope, so
// stored definitions can name it.
#include "smartpropclasslists.h"

#include <smartprops/smartpropoperations.h>
#include <smartprops/smartproppulseinstance.h>

// Builds the schema bindings of the smart-prop operation classes, plus that of
// CPulseGraphInstance_SmartPropEval, in one pass. A local table holds the address of each class's
// static Schema_StaticBinding function, and a loop then calls them from first to last. The
// function takes nothing and returns nothing: its whole result is the side effect of those calls.
// A stored definition that names one of these classes therefore has to be read after this has run.
void RegisterSmartPropOperationClasses()
{
	// The entries are function addresses, so filling the table builds no binding yet; that waits
	// for the loop. The array takes its size from the list, so a new operation needs one more line
	// here and no count to update. This list is separate from the field tables in
	// smartpropoperationschema.cpp and the two do not match one to one:
	// CSmartPropOperation_RigidDeformation is registered here without a table there, while
	// ColorChoice_t has a table there and no entry here.
	const SchemaClassBinding* (*const bindings[])() = {
		&CSmartPropOperation::Schema_StaticBinding,
		&CSmartPropTransformOperation::Schema_StaticBinding,
		&CSmartPropOperation_CreateLocator::Schema_StaticBinding,
		&CSmartPropOperation_CreateSizer::Schema_StaticBinding,
		&CSmartPropOperation_CreateRotator::Schema_StaticBinding,
		&CSmartPropOperation_ResetRotation::Schema_StaticBinding,
		&CSmartPropOperation_SetOrientation::Schema_StaticBinding,
		&CSmartPropOperation_ResetScale::Schema_StaticBinding,
		&CSmartPropOperation_SetPosition::Schema_StaticBinding,
		&CSmartPropOperation_Translate::Schema_StaticBinding,
		&CSmartPropOperation_Rotate::Schema_StaticBinding,
		&CSmartPropOperation_RotateTowards::Schema_StaticBinding,
		&CSmartPropOperation_Scale::Schema_StaticBinding,
		&CSmartPropOperation_RandomOffset::Schema_StaticBinding,
		&CSmartPropOperation_RandomRotation::Schema_StaticBinding,
		&CSmartPropOperation_RandomScale::Schema_StaticBinding,
		&CSmartPropOperation_RigidDeformation::Schema_StaticBinding,
		&CSmartPropOperation_Trace::Schema_StaticBinding,
		&CSmartPropOperation_TraceInDirection::Schema_StaticBinding,
		&CSmartPropOperation_TraceToPoint::Schema_StaticBinding,
		&CSmartPropOperation_TraceToLine::Schema_StaticBinding,
		&CSmartPropOperation_SetTintColor::Schema_StaticBinding,
		&CSmartPropOperation_RandomColorTintColor::Schema_StaticBinding,
		&CSmartPropOperation_SetVariable::Schema_StaticBinding,
		&CSmartPropOperation_SaveState::Schema_StaticBinding,
		&CSmartPropOperation_RestoreState::Schema_StaticBinding,
		&CSmartPropOperation_SavePosition::Schema_StaticBinding,
		&CSmartPropOperation_SaveDirection::Schema_StaticBinding,
		&CSmartPropOperation_SaveScale::Schema_StaticBinding,
		&CSmartPropOperation_SaveSurfaceNormal::Schema_StaticBinding,
		&CSmartPropOperation_SaveColor::Schema_StaticBinding,
		&CSmartPropOperation_ComputeDotProduct3D::Schema_StaticBinding,
		&CSmartPropOperation_ComputeCrossProduct3D::Schema_StaticBinding,
		&CSmartPropOperation_ComputeDistance3D::Schema_StaticBinding,
		&CSmartPropOperation_ComputeVectorBetweenPoints3D::Schema_StaticBinding,
		&CSmartPropOperation_ComputeNormalizedVector3D::Schema_StaticBinding,
		&CSmartPropOperation_ComputeProjectVector3D::Schema_StaticBinding,
		&CSmartPropOperation_MaterialOverride::Schema_StaticBinding,
		&CSmartPropOperation_SetMateraialGroupChoice::Schema_StaticBinding,
		&CSmartPropOperation_MaterialTint::Schema_StaticBinding,
		&CPulseGraphInstance_SmartPropEval::Schema_StaticBinding,
	};
	// The returned binding pointers are dropped on purpose, since only the building matters. Calls
	// follow the order of the table.
	for (auto binding : bindings)
		binding();
}
