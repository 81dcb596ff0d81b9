// Operations that move values between the evaluation state and names: saved states and variables.
#include <smartprops/smartpropoperations.h>

#include "operationtransfer.h"

#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppulseconverter.h>
#include <smartprops/smartproproot.h>

// Saves and restores whole evaluation states by name, and copies single parts of the current
// state, such as position or tint, into named variables. The macros bind each operation to the
// schema and give it its member transfer; the work itself happens in Apply, which evaluates the
// attributes against the context and writes the result back into that context. Apply returns 0 to
// carry on, and RestoreState alone can return 1, to discard. Three of the operations also turn
// themselves into Pulse steps, where no context exists, so what they need must be readable from
// the attributes themselves.
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_SaveState, CSmartPropOperation, "State", "Save State",
	"Save the current state, allowing it to be restored at a later state.", SCHEMA_META("MZDataNodeTintColor", nullptr))
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_RestoreState, CSmartPropOperation, "State", "Restore State",
	"Replace the current state with a previously saved state.", SCHEMA_META("MZDataNodeTintColor", nullptr))
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_SavePosition, CSmartPropOperation, "State", "Save Current Position",
	"Save the current position to a specified variable in the requested coordinate space")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_SaveDirection, CSmartPropOperation, "State", "Save Direction Vector",
	"Save the specified direction vector to a specified variable, in the requested coordinate space")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_SaveScale, CSmartPropOperation, "State", "Save Current Scale",
	"Save the current scale factor to a specified variable.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_SaveSurfaceNormal, CSmartPropOperation, "State", "Save Current Surface Normal",
	"Save the current surface normal to a specified variable in the requested coordinate space")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_SaveColor, CSmartPropOperation, "State", "Save Current Color",
	"Save the current color tint value to a specified variable")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_SetVariable, CSmartPropOperation, "State", "Set Variable",
	"Set the value of a variable.", SCHEMA_META("MZDataOutlinerNameExpr", "m_VariableValue.m_TargetName"))

SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_SaveState)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_RestoreState)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_SavePosition)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_SaveDirection)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_SaveScale)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_SaveSurfaceNormal)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_SaveColor)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_SetVariable)

namespace
{
// Gives callers a pointer that is never null, so they can read name[0] or pass the name on without
// a check. An unset string comes out as the empty string. The text still belongs to s, so s has to
// outlive its use.
const char* StateText(const CUtlString& s)
{
	return s.Get() ? s.Get() : "";
}

// Tells a literal from a value that has to be worked out during evaluation. Code that runs without
// a context checks this before it reads the attribute through SaveToKV3Value.
bool HoldsConstant(const CEvaluatedAttribute& attribute)
{
	return attribute.m_nMode == SMARTPROP_VALUE_CONSTANT;
}
} // namespace

// The name is a plain string here, while RestoreState evaluates its own. That is why
// CollectSavedStateNames can list the saved names without a context.
int CSmartPropOperation_SaveState::Apply(CSmartPropEvaluationContext& context)
{
	context.SaveState(StateText(m_StateName));
	return 0;
}

// Appends to the caller's list as it stands: empty and repeated names are kept.
void CSmartPropOperation_SaveState::CollectSavedStateNames(CUtlVector<CUtlString>& names) const
{
	names.AddToTail(m_StateName);
}

int CSmartPropOperation_RestoreState::Apply(CSmartPropEvaluationContext& context)
{
	const bool found = context.RestoreState(m_StateName.Evaluate(context));
	// Evaluated after the restore, so an expression that reads restored state sees the new values.
	// A found state gives 0 whatever this says; an unknown one gives 1 if this is true, and
	// otherwise 0 with evaluation carrying on.
	const bool discard = m_bDiscardIfUknown.Evaluate(context);
	return !found && discard ? 1 : 0;
}

int CSmartPropOperation_SavePosition::Apply(CSmartPropEvaluationContext& context)
{
	const Vector p = context.GetTransform().m_vPosition;
	Vector v;
	// The argument order is result, target space, source space, value. The current transform is
	// held in world space, so world is the source here; operations that read a point from the user
	// pass the spaces the other way round.
	context.TransformPointBetweenSpaces(v, m_CoordinateSpace.Evaluate(context), SMARTPROP_SPACE_WORLD, p);
	context.SetVectorVariable(StateText(m_VariableName), v);
	return 0;
}

int CSmartPropOperation_SaveDirection::Apply(CSmartPropEvaluationContext& context)
{
	// A value outside the forward-to-up range is not an error: d stays zero and a zero vector is
	// saved.
	const int32 axis = m_DirectionVector.Evaluate(context);
	Vector d{0.0f, 0.0f, 0.0f};
	if (axis >= SMARTPROP_DIRECTION_FORWARD && axis <= SMARTPROP_DIRECTION_UP)
	{
		Vector unit{0.0f, 0.0f, 0.0f};
		// The enumerator doubles as the component index, so the values from forward to up must
		// stay within 0 to 2. For example, axis 0 gives (1, 0, 0), which an element turned 90
		// degrees about z saves in world space as (0, 1, 0).
		unit[axis] = 1.0f;
		d = QuaternionRotate(context.GetTransform().m_orientation, unit);
	}
	Vector v;
	context.TransformVectorBetweenSpaces(v, m_CoordinateSpace.Evaluate(context), SMARTPROP_SPACE_WORLD, d);
	context.SetVectorVariable(StateText(m_VariableName), v);
	return 0;
}

int CSmartPropOperation_SaveScale::Apply(CSmartPropEvaluationContext& context)
{
	context.SetFloatVariable(StateText(m_VariableName), context.GetTransform().m_flScale);
	return 0;
}

int CSmartPropOperation_SaveSurfaceNormal::Apply(CSmartPropEvaluationContext& context)
{
	// PerformTrace in the trace operations stores this normal on a hit and leaves it alone on a
	// miss, so a miss can be followed by a save of an earlier normal.
	const Vector n = context.GetSurfaceNormal();
	Vector v;
	context.TransformVectorBetweenSpaces(v, m_CoordinateSpace.Evaluate(context), SMARTPROP_SPACE_WORLD, n);
	context.SetVectorVariable(StateText(m_VariableName), v);
	return 0;
}

int CSmartPropOperation_SaveColor::Apply(CSmartPropEvaluationContext& context)
{
	context.SetColorVariable(StateText(m_VariableName), context.GetTintColor());
	return 0;
}

int CSmartPropOperation_SetVariable::Apply(CSmartPropEvaluationContext& context)
{
	const char* name = StateText(m_VariableValue.m_TargetName);
	// With no target the value is not evaluated at all, and the operation counts as done.
	if (!name[0])
		return 0;
	// The value travels as KeyValues3, so this one path serves variables of different types.
	KeyValues3 value;
	m_VariableValue.EvaluateToKV3(context, value);
	context.SetVariable(name, value);
	return 0;
}

// Lists the model or material that a literal value names, so it can be known without evaluation.
// The definition must really point to a CSmartPropRoot, because the cast does not check it; null
// is accepted and lists nothing.
void CSmartPropOperation_SetVariable::CollectResourceReferences(void* definition, CUtlVector<CResourceNameTyped>& names) const
{
	const CSmartPropRoot* root = static_cast<const CSmartPropRoot*>(definition);
	const char* target = StateText(m_VariableValue.m_TargetName);
	if (!root || !HoldsConstant(m_VariableValue) || !target[0])
		return;
	const int32 index = root->FindVariableIndex(target);
	if (index < 0)
		return;
	// Starts at -1 so that a kind left unwritten matches neither case below and lists nothing.
	int32 kind = -1, dataType = 0;
	CUtlString detail;
	root->GetVariableTypeInfo(index, &kind, &detail, &dataType);
	uint64 type;
	if (kind == 3)
		type = SMARTPROP_RESOURCE_TYPE_ZMAT;
	else if (kind == 2)
		type = SMARTPROP_RESOURCE_TYPE_ZMDL;
	else
		return;
	KeyValues3 literal;
	m_VariableValue.SaveToKV3Value(literal);
	const char* text = literal.GetString("");
	if (!text[0])
		return;
	// The text points into literal, which therefore has to stay alive up to this call. A name that
	// is refused for its type is dropped without a report.
	CResourceNameTyped name;
	if (name.SetNameChecked(text, type))
		names.AddToTail(name);
}

// ---- Pulse forms ----

void CSmartPropOperation_SaveState::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	if (SmartPropPulseCell_t* step = converter.CreateSaveStateStep(StateText(m_StateName)))
		cells.AddToTail(step);
}

void CSmartPropOperation_RestoreState::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	// Only the discarding form with a constant name has a Pulse form.
	if (!HoldsConstant(m_bDiscardIfUknown))
	{
		// Each refusal reports its own cause and returns before a step is made, so cells is left
		// as it was.
		ReportOperationPulseError(converter, "CSmartPropOperation_RestoreState - m_bDiscardIfUknown nonliteral not currently supported");
		return;
	}
	KeyValues3 discard;
	m_bDiscardIfUknown.SaveToKV3Value(discard);
	// A literal that cannot be read as a bool falls back to false and is refused like a real
	// false.
	if (!discard.GetBool(false))
	{
		ReportOperationPulseError(converter, "CSmartPropOperation_RestoreState - m_bDiscardIfUknown false values not currently supported");
		return;
	}
	if (!HoldsConstant(m_StateName))
	{
		ReportOperationPulseError(converter, "CSmartPropOperation_RestoreState - non literal selection mode not currently supported");
		return;
	}
	KeyValues3 name;
	m_StateName.SaveToKV3Value(name);
	if (SmartPropPulseCell_t* step = converter.CreateRestoreStateStep(name.GetString("")))
		cells.AddToTail(step);
}

void CSmartPropOperation_SetVariable::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	// The attribute is handed over whole, so unlike RestoreState there is no test for a literal
	// here.
	if (SmartPropPulseCell_t* step = converter.CreateSetVariableStep(StateText(m_VariableValue.m_TargetName), m_VariableValue))
		cells.AddToTail(step);
}
