/*
 * Runs a smart-prop definition as a recursive walk that places parts into an output set. Evaluate
 * seeds the state from the object's transform and tint, EvaluateSmartProp installs a definition's
 * variables and runs its root, and EvaluateElement applies an element's modifiers before the
 * element itself. All of them work on one shared mutable state, so each level saves what it may
 * change and puts it back on the way out. Limits on visits, parts and depth keep self-referencing
 * definitions finite. Inputs must be set before Evaluate, and results are collected after it.
 */
#include <smartprops/smartpropevaluationcontext.h>

#include "smartpropdirection.h"

#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcename.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/logging.h>
#include <plinth0/plat_time.h>
#include <smartprops/caselessnameindex.h>
#include <smartprops/smartpropattributetable.h>
#include <smartprops/smartpropchoice.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropevaluator.h>
#include <smartprops/smartproplocator.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartpropregistration.h>
#include <smartprops/smartproproot.h>

#include <cmath>
#include <strings.h>

// Hash and comparison must ignore case in the same way: if "Speed" and "SPEED" compared equal but
// hashed apart, a lookup could miss an existing entry.
uint32 CSmartPropEvaluationContext::CaselessHash_t::operator()(const char* text) const { return HashCaselessName(text); }
bool CSmartPropEvaluationContext::CaselessEqual_t::operator()(const char* a, const char* b) const { return strcasecmp(a, b) == 0; }
// Locators are hashed and compared by the key inside them, not by address, so a temporary locator
// with the same key finds the stored one. A key must not change while its locator is indexed.
uint32 CSmartPropEvaluationContext::LocatorKeyHash_t::operator()(const SmartPropLocator_t* locator) const
{
	return HashLocatorKey(locator->m_Key);
}
bool CSmartPropEvaluationContext::LocatorKeyEqual_t::operator()(const SmartPropLocator_t* a, const SmartPropLocator_t* b) const
{
	return LocatorKeyEquals(a->m_Key, b->m_Key);
}

// The three pointers are kept, not copied, so what they point to must outlive the context. Host
// and output may be null, and the methods below test for that.
CSmartPropEvaluationContext::CSmartPropEvaluationContext(CSmartPropEvaluator* host, const CUtlVector<SmartPropElementAction_t>* actions,
	CSmartPropPartSet* output)
	: m_pHost(host), m_Randomizer(this), m_pElementActions(actions), m_pOutput(output)
{
}

// Frees what the context allocated itself: locators, record copies, parameter store and attribute
// table. Host, actions and output belong to the caller and are left alone.
CSmartPropEvaluationContext::~CSmartPropEvaluationContext()
{
	for (SmartPropLocator_t* locator : m_Locators)
		delete locator;
	for (SmartPropElementConfig_t* record : m_InstanceRecords)
		delete record;
	delete m_pParameterValues;
	delete m_pAttributes;
}

// ---------------------------------------------------------------------------------------------------------------
// Attribute evaluation

const char* CSmartPropEvaluationContext::GetStringVariable(const char* name) { return m_Variables.GetString(name); }
bool CSmartPropEvaluationContext::GetBoolVariable(const char* name) { return m_Variables.GetBool(name); }
int32 CSmartPropEvaluationContext::GetIntVariable(const char* name) { return m_Variables.GetInt(name); }
float CSmartPropEvaluationContext::GetFloatVariable(const char* name) { return m_Variables.GetFloat(name); }
void CSmartPropEvaluationContext::GetVector2DVariable(Vector2D& out, const char* name) { out = m_Variables.GetVector2D(name); }
void CSmartPropEvaluationContext::GetVectorVariable(Vector& out, const char* name) { out = m_Variables.GetVector(name); }
void CSmartPropEvaluationContext::GetVector4DVariable(Vector4D& out, const char* name) { out = m_Variables.GetVector4D(name); }
void CSmartPropEvaluationContext::GetColorVariable(Color& out, const char* name) { out = m_Variables.GetColor(name); }
void CSmartPropEvaluationContext::GetAnglesVariable(QAngle& out, const char* name) { out = m_Variables.GetAngles(name); }

// The result starts at 0 and the outcome of the call is not looked at, so an expression that
// yields no number reads as 0.
float CSmartPropEvaluationContext::EvaluateFloatExpression(const char* text)
{
	CBufferString scratch;
	float result = 0.0f;
	m_Variables.EvaluateExpression(this, text, &result, &scratch);
	return result;
}

// Small values count as false so that rounding noise does not turn a condition on: 0.00005 is
// false, 0.001 and -1 are true.
bool CSmartPropEvaluationContext::EvaluateBoolExpression(const char* text) { return std::fabs(EvaluateFloatExpression(text)) > 1e-4f; }

// ---------------------------------------------------------------------------------------------------------------
// Set-up and results

void CSmartPropEvaluationContext::SetInstanceRecords(const CUtlVector<SmartPropElementConfig_t>* records)
{
	// Old copies are freed first, so a second call replaces the records instead of adding to them,
	// and null leaves none.
	for (SmartPropElementConfig_t* record : m_InstanceRecords)
		delete record;
	m_InstanceRecords.Purge();
	m_InstanceIndex.RemoveAll();
	if (!records)
		return;
	m_InstanceRecords.EnsureCapacity(records->Count());
	for (const SmartPropElementConfig_t& record : *records)
	{
		// Each record gets its own allocation, so a pointer to one stays valid when the pointer
		// list grows.
		SmartPropElementConfig_t* copy = new SmartPropElementConfig_t;
		*copy = record;
		// Clears the mark of an earlier run, so that after the walk it speaks for this evaluation
		// alone.
		copy->m_bUsed = false;
		m_InstanceRecords.AddToTail(copy);
	}
	for (int i = 0; i < m_InstanceRecords.Count(); ++i)
	{
		// With two records for the same path the first is the one found. The second stays in the
		// list and is still handed back by CollectInstanceRecords.
		if (m_InstanceIndex.Find(m_InstanceRecords[i]->m_ElementPath) < 0)
			m_InstanceIndex.Insert(m_InstanceRecords[i]->m_ElementPath, i);
	}
}

void CSmartPropEvaluationContext::SetShapes(const CUtlVector<SmartPropShape_t>* shapes)
{
	// The index is built from names held in m_Shapes, so it is emptied before they are freed and
	// filled only once the new copy is complete.
	m_ShapeIndex.RemoveAll();
	m_Shapes.Purge();
	if (!shapes)
		return;
	m_Shapes = *shapes;
	for (int i = 0; i < m_Shapes.Count(); ++i)
	{
		// An unnamed shape is filed under the empty name, and FindShape maps null the same way.
		// Among equal names the first shape wins.
		const char* name = m_Shapes[i].m_Name.Get() ? m_Shapes[i].m_Name.Get() : "";
		if (m_ShapeIndex.Find(name) < 0)
			m_ShapeIndex.Insert(name, i);
	}
}

void CSmartPropEvaluationContext::SetPathReferences(const CUtlVector<SmartPropNamedPathReference_t>* references)
{
	m_PathReferences.Purge();
	if (references)
		m_PathReferences = *references;
}

// Copies into a store the context owns, so the caller's may change or go away afterwards. A second
// call reuses the allocation.
void CSmartPropEvaluationContext::SetParameterValues(const CSmartPropParameterValueStore& values)
{
	if (!m_pParameterValues)
		m_pParameterValues = new CSmartPropParameterValueStore;
	*m_pParameterValues = values;
}

// Replaces whatever scopes were merged before, which is why the count goes back to 1 instead of
// up.
void CSmartPropEvaluationContext::SetAttributeTable(const CSmartPropAttributeTable& table)
{
	if (!m_pAttributes)
		m_pAttributes = new CSmartPropAttributeTable;
	*m_pAttributes = table;
	m_nAttributeScopes = 1;
}

// The first scope becomes the table itself, and its inherited flag has no effect. Later ones are
// merged into it, so three calls on a fresh context give one copy, two merges and a count of 3.
void CSmartPropEvaluationContext::AddAttributeScope(const CSmartPropAttributeTable& table, bool inherited)
{
	if (m_nAttributeScopes == 0)
	{
		SetAttributeTable(table);
		return;
	}
	m_pAttributes->Merge(table, inherited ? 1 : 0);
	++m_nAttributeScopes;
}

// Hands back each record, used or not; m_bUsed in the copy tells them apart.
void CSmartPropEvaluationContext::CollectInstanceRecords(CUtlVector<SmartPropElementConfig_t>* out) const
{
	if (!out)
		return;
	// Sized before filling: the list is never relocated, which would leave the locator states behind.
	out->Purge();
	out->EnsureCapacity(m_InstanceRecords.Count());
	for (const SmartPropElementConfig_t* record : m_InstanceRecords)
		(*out)[out->AddToTail()] = *record;
}

void CSmartPropEvaluationContext::CollectLocators(CUtlVector<SmartPropLocator_t>* out) const
{
	if (!out)
		return;
	out->Purge();
	for (const SmartPropLocator_t* locator : m_Locators)
	{
		// Locators whose flags are all zero are kept in the context but not reported.
		if (locator->m_nFlags == 0)
			continue;
		SmartPropLocator_t& copy = (*out)[out->AddToTail()];
		copy = *locator;
		// Copies the path explicitly, so the result does not depend on what the struct assignment
		// did with it. The source locators are deleted along with the context.
		copy.m_Key.m_Path.CopyFrom(locator->m_Key.m_Path);
	}
}

void CSmartPropEvaluationContext::CollectChoiceHandles(CUtlVector<SmartPropChoiceHandle_t>* out) const
{
	if (out)
		*out = m_ChoiceHandles;
}

// ---------------------------------------------------------------------------------------------------------------
// The walk

void CSmartPropEvaluationContext::Evaluate(const SmartPropDefinitionResource_t* definition, const CTransform& objectTransform, Color objectTint,
	const CSmartPropParameterValueStore* parameterStore)
{
	if (!definition)
		return;
	const uint64 start = Plat_GetTicks();
	// Has to come first: it empties the definition stack, and EvaluateSmartProp knows the
	// outermost definition by a stack count of 1.
	BeginObject(objectTransform, objectTint);
	EvaluateSmartProp(definition, parameterStore);

	const uint64 end = Plat_GetTicks();
	if (SmartPropPrintTimings())
	{
		// Ticks to milliseconds: 3,000,000 ticks at 3,000,000,000 per second make 1 ms.
		const double ms = 1000.0 / double(Plat_CPUTickFrequency()) * double(end - start);
		Msg("Evaluated %s in %.2fms\n", definition->m_Name.GetName() ? definition->m_Name.GetName() : "", ms);
	}
}

void CSmartPropEvaluationContext::BeginObject(const CTransform& objectTransform, Color objectTint)
{
	m_DefinitionStack.Purge();
	// Reserves room to avoid regrowth; it is not the depth limit.
	m_DefinitionStack.EnsureCapacity(32);
	m_ElementPath.RemoveAll();
	m_nElementVisits = 0;
	m_nPathSamples = 0;
	// The largest int32 lets the outermost definition pass the depth test before its own limit is
	// known. EvaluateSmartProp then puts the real limit here.
	m_nMaxEvaluationDepth = 2147483647;
	m_Randomizer.SetMode(2);

	SmartPropTraceRequest_t request;
	// Looks for the surface under the object along world z, whatever its rotation. The ray starts
	// 100 above and runs 200 down, so an object at z 50 is probed from 150 to -50.
	request.m_vStart = objectTransform.m_vPosition + Vector{0.0f, 0.0f, 100.0f};
	request.m_vDirection = Vector{-0.0f, -0.0f, -1.0f};
	request.m_flDistance = 200.0f;
	request.m_nFlags = 0x27;
	SmartPropTraceResult_t result;
	// Without a host the result keeps its default values, and these become the initial surface and
	// normal.
	if (m_pHost)
		m_pHost->Trace(request, result);

	m_ObjectTintColor = objectTint;
	// This copy stays fixed as object space for the whole walk, while the one in m_State moves
	// with the modifiers.
	m_ObjectTransform = objectTransform;
	m_State.m_Transform = objectTransform;
	m_State.m_TintColor = objectTint;
	m_State.m_pSurface = result.m_pHitObject;
	m_State.m_vSurfaceNormal = result.m_vNormal;
}

// Compares with what is left instead of adding first, so a huge count cannot overflow the sum.
// Were the limit 1000 with 900 used, 100 would be accepted and 150 refused. A refusal charges
// nothing, so a smaller request may still fit.
bool CSmartPropEvaluationContext::ChargePathSamples(int64 count)
{
	if (count > SMARTPROP_MAX_PATH_SAMPLES_PER_EVALUATION - m_nPathSamples)
		return false;
	m_nPathSamples += count;
	return true;
}

void CSmartPropEvaluationContext::EvaluateSmartProp(const SmartPropDefinitionResource_t* definition, const CSmartPropParameterValueStore* parameterStore)
{
	// The count is taken before the push, so a limit of 3 allows three definitions on the stack
	// and refuses the fourth.
	if (!definition || !definition->m_pRoot || m_DefinitionStack.Count() >= m_nMaxEvaluationDepth)
		return;
	if (m_nElementVisits >= SMARTPROP_MAX_ELEMENT_VISITS)
		return;
	// Definitions are charged like elements, which bounds a chain of references even if no element
	// is visited on the way.
	++m_nElementVisits;
	const CSmartPropRoot& root = *definition->m_pRoot;

	// Saved states are private to a definition: a nested one starts with none, and those it saves
	// are dropped when the outer lists return.
	CUtlVector<CUtlString> savedNames;
	CUtlVector<SmartPropState_t> savedStates;
	savedNames = m_SavedStateNames;
	savedStates = m_SavedStates;
	m_SavedStateNames.Purge();
	m_SavedStates.Purge();
	m_SavedStateIndex.RemoveAll();

	CUtlVector<SmartPropVariableEntry_t> savedVariables;
	// Taken before Build changes the variables, and used twice: as an input to Build and to
	// restore the outer set at the end.
	m_Variables.SaveCopy(savedVariables);
	m_Variables.Build(root, parameterStore, m_pAttributes, &savedVariables);
	// Choices write into variable entries that Build has created, so they come second. Nested
	// definitions arrive with a null store and skip this step.
	if (parameterStore)
		ApplyChoices(root, *parameterStore);

	m_DefinitionStack.AddToTail(definition);
	// Only the outermost definition sets the limit. It is read after Build, so that it can be
	// evaluated against this definition's variables, and is held to the fixed maximum.
	if (m_DefinitionStack.Count() == 1)
		m_nMaxEvaluationDepth = std::min(root.GetMaxDepth(*this), SMARTPROP_MAX_EVALUATION_DEPTH);

	m_Randomizer.SetMode(0);
	root.Evaluate(*this);
	m_Randomizer.SetMode(2);

	m_DefinitionStack.RemoveMultipleFromTail(1);

	m_Variables.Restore(savedVariables);
	m_SavedStateNames = savedNames;
	m_SavedStates = savedStates;
	// The restored names are fresh copies with texts of their own, so the index has to be built
	// again from them.
	RebuildSavedStateIndex();
}

const ISmartPropSurfaceMaterial* CSmartPropEvaluationContext::GetSurfaceMaterial() const
{
	return m_pHost && m_State.m_pSurface ? m_pHost->GetSurfaceMaterial(m_State.m_pSurface) : nullptr;
}

bool CSmartPropEvaluationContext::AllowsExperimentalNodeSets() const { return m_pHost && m_pHost->AllowsExperimentalNodeSets(); }

// Modifiers run in list order, each on the state the previous one left. An Apply result of 1 ends
// the list, and the false returned makes EvaluateElement skip the element. A disabled or
// disallowed modifier is passed over without stopping anything.
bool CSmartPropEvaluationContext::ApplyModifiers(const CUtlVector<CSmartPropModifier*>& modifiers)
{
	for (CSmartPropModifier* modifier : modifiers)
	{
		if (!modifier || !modifier->IsEnabled(*this))
			continue;
		if (modifier->IsExperimental() && !AllowsExperimentalNodeSets())
			continue;
		if (modifier->Apply(*this) == 1)
			return false;
	}
	return true;
}

// Without an output there are no parts to count, and only the visit limit applies.
bool CSmartPropEvaluationContext::CanEvaluateElements() const
{
	return !(m_pOutput && m_pOutput->PartCount() >= SMARTPROP_MAX_PARTS) && m_nElementVisits < SMARTPROP_MAX_ELEMENT_VISITS;
}

void CSmartPropEvaluationContext::EvaluateElement(CSmartPropElement* element)
{
	if (!element || !element->IsEnabled(*this))
		return;
	if (element->IsExperimental() && !AllowsExperimentalNodeSets())
		return;
	// Bounds that keep pathological definitions (self references that place nothing, very deep nesting) finite.
	if (!CanEvaluateElements() || m_ElementPath.Count() >= SMARTPROP_MAX_ELEMENT_PATH_LENGTH)
		return;
	// Charged before the modifiers run, so an element they reject still counts, whereas a disabled
	// one has already returned.
	++m_nElementVisits;

	// An element that does not isolate leaves its changes to the state in place for whatever is
	// evaluated after it.
	const bool isolate = element->UsesLocalEvaluationState();
	SmartPropState_t keptState;
	int32 keptOverrideTable = -1;
	if (isolate)
	{
		keptState = m_State;
		keptOverrideTable = m_nMaterialOverrideTable;
	}
	// Line length and deformer are put back for each element, isolated or not.
	const float keptLineLength = m_Layout.m_flLineLength;
	const int32 keptDeformer = m_nCurrentDeformer;

	m_Randomizer.SetMode(0);
	// Pushed before the modifiers, so they and the element see the same path. Both outcomes of
	// ApplyModifiers reach the removal below, which keeps the path balanced.
	m_ElementPath.AddToTail(element->m_nElementID);
	if (ApplyModifiers(element->m_Modifiers))
		element->Evaluate(*this);
	m_ElementPath.RemoveFromTail();
	m_Randomizer.SetMode(2);

	if (isolate)
	{
		m_State = keptState;
		RestoreMaterialOverrideTable(keptOverrideTable);
	}
	m_Layout.m_flLineLength = keptLineLength;
	m_nCurrentDeformer = keptDeformer;
}

const SmartPropDefinitionResource_t* CSmartPropEvaluationContext::GetCurrentDefinition() const
{
	return m_DefinitionStack.Count() > 0 ? m_DefinitionStack.Tail() : nullptr;
}

const SmartPropDefinitionResource_t* CSmartPropEvaluationContext::GetRootDefinition() const
{
	return m_DefinitionStack.Count() > 0 ? m_DefinitionStack[0] : nullptr;
}

// Resolves the index against the definition now on top of the stack, not the outermost one. The
// self-reference code is tested before the range check, and any other index out of range places
// nothing.
void CSmartPropEvaluationContext::EvaluateNestedSmartProp(int32 index)
{
	const SmartPropDefinitionResource_t* top = GetCurrentDefinition();
	if (!top)
		return;
	const SmartPropDefinitionResource_t* nested = nullptr;
	if (index == SMARTPROP_SELF_REFERENCE)
		nested = top;
	else if (index >= 0 && index < top->m_ReferencedData.Count())
		nested = top->m_ReferencedData[index];
	if (!nested)
		return;
	const SmartPropDefinitionResource_t* root = m_DefinitionStack[0];
	// A reference back to the outermost definition, by pointer or by matching name hash and type,
	// is sent to the instance already on the stack. An unnamed definition can match by pointer
	// only.
	if (nested == root ||
		(!nested->m_Name.IsEmpty() && nested->m_Name.GetNameHash() == root->m_Name.GetNameHash() &&
			nested->m_Name.GetTypeCode() == root->m_Name.GetTypeCode()))
		nested = root;
	EvaluateSmartProp(nested, nullptr);
}

// Works like the index form, but reads the definition through the holder at the time of the call,
// so it sees whatever the holder points to then.
void CSmartPropEvaluationContext::EvaluateNestedSmartPropHandle(const SmartPropDefinitionResource_t* const* holder)
{
	const SmartPropDefinitionResource_t* top = GetCurrentDefinition();
	if (!top || !holder || !*holder)
		return;
	const SmartPropDefinitionResource_t* nested = *holder;
	const SmartPropDefinitionResource_t* root = m_DefinitionStack[0];
	if (nested == root ||
		(!nested->m_Name.IsEmpty() && nested->m_Name.GetNameHash() == root->m_Name.GetNameHash() &&
			nested->m_Name.GetTypeCode() == root->m_Name.GetTypeCode()))
		nested = root;
	EvaluateSmartProp(nested, nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Choices of a definition

void CSmartPropEvaluationContext::ApplyChoices(const CSmartPropRoot& root, const CSmartPropParameterValueStore& store)
{
	for (const CSmartPropChoice* choice : root.m_Choices)
	{
		if (!choice)
			continue;
		// Declared outside the lookup so that it outlives FindOption, since the selected text may
		// be stored in it.
		CUtlString scratch;
		const CSmartPropChoiceOption* option = choice->FindOption(choice->GetSelectedText(store, &scratch));
		if (!option)
			continue;
		for (const CSmartPropAttributeVariableValue& value : option->m_VariableValues)
		{
			// A choice can only set variables the definition already has; an unknown target is
			// skipped, not created. When two selected options write the same variable, the later
			// choice wins.
			SmartPropVariableEntry_t* entry = m_Variables.FindEntry(value.m_TargetName.Get());
			if (!entry)
				continue;
			KeyValues3 result;
			value.EvaluateToKV3(*this, result);
			m_Variables.SetEntryValue(*entry, result);
		}
	}
}

// ---------------------------------------------------------------------------------------------------------------
// State

const CTransform& CSmartPropEvaluationContext::SetTransform(const CTransform& transform)
{
	// The reference returned is to the live state, so it shows later changes too.
	m_State.m_Transform = transform;
	return m_State.m_Transform;
}

// Builds a right-handed basis from two directions that need not be unit length or square to each
// other. upIsExact decides which one is kept as given; the other is bent to fit.
void ComputeOrientationFromDirections(Quaternion& out, const Vector& forward, const Vector& up, bool upIsExact)
{
	const Vector f0 = NormalizedVector(forward);
	const Vector u0 = NormalizedVector(up);
	const bool forwardSound = IsSoundUnitDirection(f0);
	const bool upSound = IsSoundUnitDirection(u0);
	Vector f, u;
	// A collapsed direction (a line whose ends meet, an up of zero) would leave a basis with a zero axis and so a
	// quaternion that is no rotation, squashing what is placed under it: the missing axis is taken square to the
	// sound one, as the path placements face along a vector square to up; with neither, the rotation is identity.
	if (!forwardSound && !upSound)
	{
		out = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
		return;
	}
	if (!forwardSound)
	{
		u = u0;
		OrthogonalVector(u, f);
	}
	else if (!upSound)
	{
		f = f0;
		OrthogonalVector(f, u);
	}
	else if (upIsExact)
	{
		u = u0;
		// Removes the part of forward that lies along up: with up (0, 0, 1) and forward (0.6, 0,
		// 0.8) the rest is (0.6, 0, 0), normalised to (1, 0, 0). Parallel directions leave almost
		// nothing, so an arbitrary perpendicular is used.
		f = f0 - u * u.Dot(f0);
		if (f.Length() < 1.1920929e-7f)
			OrthogonalVector(u, f);
		else
			f = NormalizedVector(f);
	}
	else
	{
		f = f0;
		// The mirror case: forward (1, 0, 0) stays, and up (0.6, 0, 0.8) becomes (0, 0, 0.8), then
		// (0, 0, 1).
		u = u0 - f * f.Dot(u0);
		if (u.Length() < 1.1920929e-7f)
			OrthogonalVector(f, u);
		else
			u = NormalizedVector(u);
	}
	// The order of the cross product matters: z cross x gives +y, which is left. Swapped, it would
	// point right and the axes would no longer form a rotation.
	const Vector left = u.Cross(f);
	out = AxesToQuaternion(f, left, u);
}

void CSmartPropEvaluationContext::SetOrientationFromDirections(const Vector& forward, const Vector& up, bool upIsExact)
{
	ComputeOrientationFromDirections(m_State.m_Transform.m_orientation, forward, up, upIsExact);
}

void CSmartPropEvaluationContext::RebuildSavedStateIndex()
{
	m_SavedStateIndex.RemoveAll();
	for (int i = 0; i < m_SavedStateNames.Count(); ++i)
	{
		const char* name = m_SavedStateNames[i].Get() ? m_SavedStateNames[i].Get() : "";
		if (m_SavedStateIndex.Find(name) < 0)
			m_SavedStateIndex.Insert(name, i);
	}
}

// Saving under a known name overwrites that entry. Only m_State is stored; layout values, deformer
// and material table are separate members and not part of it.
void CSmartPropEvaluationContext::SaveState(const char* name)
{
	const char* key = name ? name : "";
	int i = m_SavedStateIndex.Find(key);
	int entry;
	if (i >= 0)
		entry = m_SavedStateIndex.Element(i);
	else
	{
		// Both lists grow together, so a name and its state share one position.
		entry = m_SavedStates.AddToTail();
		const int added = m_SavedStateNames.AddToTail(CUtlString(key));
		// The keys are the names' own texts, which stay where they are when the list grows (its strings move with
		// their buffers), so only the new name is indexed: saving n names costs n, not n squared.
		m_SavedStateIndex.Insert(m_SavedStateNames[added].Get(), entry);
	}
	m_SavedStates[entry] = m_State;
}

// The entry stays, so one saved state can be restored repeatedly. An unknown name returns false
// and leaves the current state untouched.
bool CSmartPropEvaluationContext::RestoreState(const char* name)
{
	const int i = m_SavedStateIndex.Find(name ? name : "");
	if (i < 0)
		return false;
	m_State = m_SavedStates[m_SavedStateIndex.Element(i)];
	return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Spaces

namespace
{
// Rotates without building a matrix and needs a unit quaternion. For 90 degrees about z, (0, 0,
// 0.7071, 0.7071), and p (1, 0, 0): t is (0, 1.4142, 0), the first two terms give (1, 1, 0), and
// the last adds (-1, 0, 0), leaving (0, 1, 0).
Vector RotateByQuaternion(const Quaternion& q, const Vector& p)
{
	const Vector axis{q.x, q.y, q.z};
	const Vector t = axis.Cross(p) * 2.0f;
	return p + t * q.w + axis.Cross(t);
}

// Rotates, scales, then moves: with no rotation, scale 2 and position (10, 0, 0), the point (1, 0,
// 0) lands on (12, 0, 0).
Vector ApplyTransform(const CTransform& t, const Vector& p) { return RotateByQuaternion(t.m_orientation, p) * t.m_flScale + t.m_vPosition; }

// Undoes the position first, so (12, 0, 0) in that example returns to (1, 0, 0). The scale must
// not be zero, and the negated quaternion is an inverse only at unit length.
Vector ApplyInverseTransform(const CTransform& t, const Vector& p)
{
	const Quaternion& q = t.m_orientation;
	return RotateByQuaternion(Quaternion(-q.x, -q.y, -q.z, q.w), (p - t.m_vPosition) / t.m_flScale);
}

// Dividing by the length keeps the result a pure rotation even if the input has drifted from unit
// length. A zero quaternion gives identity instead of a division by zero.
Quaternion NormalizedConjugate(const Quaternion& q)
{
	const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
	if (length == 0.0f)
		return Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
	return Quaternion(-q.x / length, -q.y / length, -q.z / length, q.w / length);
}
} // namespace

// Goes through world space, so each space needs only one conversion each way. The target comes
// before the source in the arguments. An unknown source code is taken as the world origin, and an
// unknown target gives zero.
void CSmartPropEvaluationContext::TransformPointBetweenSpaces(Vector& out, int32 to, int32 from, const Vector& point) const
{
	// Equal spaces skip the round trip and its rounding; this holds for unknown codes as well.
	if (to == from)
	{
		out = point;
		return;
	}
	Vector world{0.0f, 0.0f, 0.0f};
	if (from == 0)
		world = point;
	else if (from == 1)
		world = ApplyTransform(m_ObjectTransform, point);
	else if (from == 2)
		world = ApplyTransform(m_State.m_Transform, point);
	if (to == 0)
		out = world;
	else if (to == 1)
		out = ApplyInverseTransform(m_ObjectTransform, world);
	else if (to == 2)
		out = ApplyInverseTransform(m_State.m_Transform, world);
	else
		out = Vector{0.0f, 0.0f, 0.0f};
}

// Directions are rotated only: position and scale are left out, so a unit direction stays unit
// length even in an object scaled by 2.
void CSmartPropEvaluationContext::TransformVectorBetweenSpaces(Vector& out, int32 to, int32 from, const Vector& direction) const
{
	if (to == from)
	{
		out = direction;
		return;
	}
	Vector world{0.0f, 0.0f, 0.0f};
	if (from == 0)
		world = direction;
	else if (from == 1)
		world = RotateByQuaternion(m_ObjectTransform.m_orientation, direction);
	else if (from == 2)
		world = RotateByQuaternion(m_State.m_Transform.m_orientation, direction);
	if (to == 0)
		out = world;
	else if (to == 1)
		out = RotateByQuaternion(NormalizedConjugate(m_ObjectTransform.m_orientation), world);
	else if (to == 2)
		out = RotateByQuaternion(NormalizedConjugate(m_State.m_Transform.m_orientation), world);
	else
		out = Vector{0.0f, 0.0f, 0.0f};
}

// ---------------------------------------------------------------------------------------------------------------
// Variables

void CSmartPropEvaluationContext::SetVariable(const char* name, const KeyValues3& value) { m_Variables.SetValueByName(name, value); }

// The typed setters wrap their value in a KeyValues3 and pass it on to SetVariable. A null or
// empty name is ignored.
void CSmartPropEvaluationContext::SetColorVariable(const char* name, Color value)
{
	if (!name || !*name)
		return;
	KeyValues3 v;
	v.SetColor(value);
	SetVariable(name, v);
}
void CSmartPropEvaluationContext::SetFloatVariable(const char* name, float value)
{
	if (!name || !*name)
		return;
	KeyValues3 v;
	v.SetDouble(double(value));
	SetVariable(name, v);
}
void CSmartPropEvaluationContext::SetIntVariable(const char* name, int32 value)
{
	if (!name || !*name)
		return;
	KeyValues3 v;
	v.SetInt(value, KV3_SUBTYPE_INT32);
	SetVariable(name, v);
}
void CSmartPropEvaluationContext::SetStringVariable(const char* name, const char* value)
{
	if (!name || !*name)
		return;
	KeyValues3 v;
	// Null is stored as an empty string, so the variable is still set.
	v.SetString(value ? value : "", KV3_SUBTYPE_STRING);
	SetVariable(name, v);
}
void CSmartPropEvaluationContext::SetVectorVariable(const char* name, const Vector& value)
{
	if (!name || !*name)
		return;
	KeyValues3 v;
	// Copied into an array because SetFloatArray reads its values from consecutive memory.
	const float f[3] = {value.x, value.y, value.z};
	v.SetFloatArray(3, f, KV3_SUBTYPE_VECTOR);
	SetVariable(name, v);
}
const KeyValues3& CSmartPropEvaluationContext::GetVariableValue(const char* name) const { return m_Variables.FindValue(name); }

// ---------------------------------------------------------------------------------------------------------------
// Materials and deformers

void CSmartPropEvaluationContext::AddMaterialOverride(const char* original, const char* replacement)
{
	if (!m_pOutput)
		return;
	// Copy on write: a table that a part may already hold is not edited. If table 3 was taken, the
	// next override starts a new table from it, and further overrides go into that one until it is
	// taken too.
	if (m_nMaterialOverrideTable < 0 || !m_bMaterialOverrideTableOwned)
	{
		m_nMaterialOverrideTable = m_pOutput->AddMaterialOverrideTable(m_nMaterialOverrideTable);
		m_bMaterialOverrideTableOwned = true;
	}
	CResourceNameTyped from, to;
	from.SetName(original ? original : "");
	to.SetName(replacement ? replacement : "");
	m_pOutput->SetMaterialReplacement(m_nMaterialOverrideTable, from, to);
}

// Follows the same copy-on-write rule with its own table and flag. An empty material name is
// refused here, while AddMaterialOverride accepts one.
void CSmartPropEvaluationContext::AddMaterialTint(const char* material, Color color)
{
	if (!m_pOutput || !material || !*material)
		return;
	if (m_nMaterialTintTable < 0 || !m_bMaterialTintTableOwned)
	{
		m_nMaterialTintTable = m_pOutput->AddMaterialTintTable(m_nMaterialTintTable);
		m_bMaterialTintTableOwned = true;
	}
	CResourceNameTyped name;
	name.SetName(material);
	m_pOutput->SetMaterialTint(m_nMaterialTintTable, name, color);
}

void CSmartPropEvaluationContext::ClearMaterialOverrides()
{
	// An owned table is emptied in place and keeps its index. One that is not owned may be in use
	// by parts, so it is only let go of.
	if (m_bMaterialOverrideTableOwned)
	{
		if (m_pOutput)
		{
			if (SmartPropMaterialOverrideTable_t* table = m_pOutput->GetMaterialOverrideTable(m_nMaterialOverrideTable))
				table->Clear();
		}
	}
	else
		m_nMaterialOverrideTable = -1;
}

// The owned flag describes the table the element ended with. When that is another table, the one given back may
// already be held by a part (placed before the element or inside it), so it is not ours to write in place: the next
// change copies it first.
void CSmartPropEvaluationContext::RestoreMaterialOverrideTable(int32 kept)
{
	if (kept == m_nMaterialOverrideTable)
		return;
	m_nMaterialOverrideTable = kept;
	m_bMaterialOverrideTableOwned = false;
}

// Giving the index away ends ownership, so the holder's table no longer changes. Calling again
// without an override in between returns the same index, which lets parts share a table.
int32 CSmartPropEvaluationContext::TakeMaterialOverrideTable()
{
	m_bMaterialOverrideTableOwned = false;
	return m_nMaterialOverrideTable;
}

int32 CSmartPropEvaluationContext::TakeMaterialTintTable()
{
	m_bMaterialTintTableOwned = false;
	return m_nMaterialTintTable;
}

const CLatticeDeformer* CSmartPropEvaluationContext::GetCurrentDeformer() const
{
	return m_pOutput ? m_pOutput->GetDeformer(m_nCurrentDeformer) : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Shapes, named paths, host

const SmartPropShape_t* CSmartPropEvaluationContext::FindShape(const char* name) const
{
	// Points into m_Shapes, so the result is valid only until the next SetShapes.
	const int i = m_ShapeIndex.Find(name ? name : "");
	return i >= 0 ? &m_Shapes[m_ShapeIndex.Element(i)] : nullptr;
}

// A linear search that ignores case and treats null as the empty name. The first match wins, and
// -1 means there is none.
int32 CSmartPropEvaluationContext::FindPathReference(const char* name) const
{
	for (const SmartPropNamedPathReference_t& reference : m_PathReferences)
	{
		if (strcasecmp(reference.m_Name.Get() ? reference.m_Name.Get() : "", name ? name : "") == 0)
			return reference.m_nValue;
	}
	return -1;
}

bool CSmartPropEvaluationContext::Trace(const SmartPropTraceRequest_t& request, SmartPropTraceResult_t& result)
{
	// Without a host the result is left as the caller set it up, and false is returned.
	return m_pHost ? m_pHost->Trace(request, result) : false;
}

// ---------------------------------------------------------------------------------------------------------------
// Scopes

CSmartPropInstanceScope::CSmartPropInstanceScope(CSmartPropEvaluationContext& context, int32 id, int32 index, int32 count)
	: m_Context(context), m_nId(id)
{
	SmartPropLayoutValues_t& layout = context.m_Layout;
	m_nSavedCount = layout.m_nInstanceCount;
	m_nSavedIndex = layout.m_nInstanceIndex;
	// Path parameter and linear scale are saved although the constructor does not set them: code
	// inside the scope may change them freely, and the destructor puts them back.
	m_flSavedPathParameter = layout.m_flPathParameter;
	m_flSavedLinearScale = layout.m_flLinearScale;
	context.m_ElementPath.AddToTail(id);
	layout.m_nInstanceCount = count;
	layout.m_nInstanceIndex = index;
}

// Removes whatever is last on the path, so scopes must end in the reverse order of their creation,
// as locals do.
CSmartPropInstanceScope::~CSmartPropInstanceScope()
{
	m_Context.m_ElementPath.RemoveFromTail();
	SmartPropLayoutValues_t& layout = m_Context.m_Layout;
	layout.m_nInstanceCount = m_nSavedCount;
	layout.m_nInstanceIndex = m_nSavedIndex;
	layout.m_flPathParameter = m_flSavedPathParameter;
	layout.m_flLinearScale = m_flSavedLinearScale;
}

// Does the saving and path handling of EvaluateElement for callers that run the element's work
// themselves. It tests no limits, charges no visit and applies no modifiers.
CSmartPropElementScope::CSmartPropElementScope(CSmartPropEvaluationContext& context, int32 elementId, bool isolate)
	: m_Context(context), m_nElementId(elementId), m_bIsolate(isolate), m_nSavedOverrideTable(-1)
{
	if (isolate)
	{
		m_SavedState = context.m_State;
		m_nSavedOverrideTable = context.m_nMaterialOverrideTable;
	}
	m_flSavedLineLength = context.m_Layout.m_flLineLength;
	m_nSavedDeformer = context.m_nCurrentDeformer;
	context.m_Randomizer.SetMode(0);
	context.m_ElementPath.AddToTail(elementId);
}

// Runs on early returns as well, so the path and state stay balanced. The material table goes back
// through RestoreMaterialOverrideTable, not by plain assignment, so that the owned flag is
// corrected with it.
CSmartPropElementScope::~CSmartPropElementScope()
{
	m_Context.m_ElementPath.RemoveFromTail();
	m_Context.m_Randomizer.SetMode(2);
	if (m_bIsolate)
	{
		m_Context.m_State = m_SavedState;
		m_Context.RestoreMaterialOverrideTable(m_nSavedOverrideTable);
	}
	m_Context.m_Layout.m_flLineLength = m_flSavedLineLength;
	m_Context.m_nCurrentDeformer = m_nSavedDeformer;
}
