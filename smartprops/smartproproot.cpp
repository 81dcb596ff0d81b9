// The definition root: stored form (read member by member), queries over its variables and choices, and ownership
// of every object of its tree.
#include <smartprops/smartproproot.h>

#include "classdefaultsbuilder.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/strtools_text.h>
#include <smartprops/smartpropchoice.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartpropparameter.h>
#include <smartprops/smartproptransfer.h>

#include <unordered_set>

// Loads, saves, queries and frees a tree in which one object may be reached by several paths. Load
// frees the previous tree, fills the member lists from KeyValues3 and then has TakeOwnershipOfTree
// gather each reachable element, modifier and criterion once into the owned lists. FreeTree
// deletes through those lists, and CollectPathNames walks them too. Variables and choices are not
// gathered; they are deleted straight from m_Variables and m_Choices. The variable queries address
// m_Variables by index, while stored parameter values are found by the variable's element ID.
SMARTPROP_BEGIN_CLASS(CSmartPropRoot)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropRoot::GetKV3ClassDefaults"),
		SCHEMA_META("MZDataRoot", nullptr), SCHEMA_META("MZDataSingleton", nullptr),
		SCHEMA_META("MZDataFileExtension", "zsmart"), SCHEMA_META("MZDataPreviewWidget", "smart_prop"),
		SCHEMA_META("MZDataGroupNodeClass", "CSmartPropElement_Group"), SCHEMA_META("MZDataUsesComponentEditor", nullptr),
		SCHEMA_META("MPropertyFriendlyName", "Smart Prop Root"),
		SCHEMA_META("MPropertyDescription", "Root of a smart prop, contains a list of elements to evaluate."))
SCHEMA_END_CLASS()

SMARTPROP_CLASS_DEFAULTS(CSmartPropRoot, false)

namespace
{
template <class Base>
void LoadRootPointerMember(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	CUtlVector<Base*>& out)
{
	bool pushed;
	// BeginSmartPropMember reports through pushed what EndMember has to undo, so the two calls
	// must stay paired around the load with the same flag.
	const KeyValues3* value = BeginSmartPropMember(context, name, defaults, &pushed);
	LoadPolymorphicPointerVector<Base>(context, *value, out);
	context->EndMember(pushed);
}
} // namespace

CSmartPropRoot::~CSmartPropRoot()
{
	FreeTree();
	// Purged here and not in FreeTree, which Load also runs just before it reads the attribute
	// again.
	m_nMaxDepth.Purge();
}

void CSmartPropRoot::FreeTree()
{
	// Each object once: the owned lists were made without duplicates.
	for (CSmartPropElement* element : m_OwnedElements)
		delete element;
	// Emptying each list after its deletes leaves no dangling pointers, so FreeTree can run in
	// Load and again in the destructor.
	m_OwnedElements.RemoveAll();
	for (CSmartPropModifier* modifier : m_OwnedModifiers)
		delete modifier;
	m_OwnedModifiers.RemoveAll();
	for (CSmartPropSelectionCriteria* criteria : m_OwnedCriteria)
		delete criteria;
	m_OwnedCriteria.RemoveAll();
	// Variables and choices are owned directly by these lists, so a pointer may appear in them
	// only once. A null entry is harmless to delete.
	for (CSmartPropVariable* variable : m_Variables)
		delete variable;
	m_Variables.RemoveAll();
	for (CSmartPropChoice* choice : m_Choices)
		delete choice;
	m_Choices.RemoveAll();
	if (m_hPulseGraph)
		ReleaseResourceReference(m_pPulseGraphService, m_hPulseGraph);
	// The objects in these two lists were already deleted through the owned lists, so only the
	// pointers are dropped; deleting here would free them twice.
	m_Children.RemoveAll();
	m_Modifiers.RemoveAll();
}

void CSmartPropRoot::TakeOwnershipOfTree()
{
	// Seeded with everything owned so far, so that a repeated call cannot add an object a second
	// time and make FreeTree delete it twice.
	std::unordered_set<const void*> seen;
	for (CSmartPropElement* e : m_OwnedElements)
		seen.insert(e);
	for (CSmartPropModifier* m : m_OwnedModifiers)
		seen.insert(m);
	for (CSmartPropSelectionCriteria* c : m_OwnedCriteria)
		seen.insert(c);
	auto takeModifiers = [&](const CUtlVector<CSmartPropModifier*>& list) {
		for (CSmartPropModifier* modifier : list)
		{
			// The insert reports true only for a pointer not met before, so a modifier shared by
			// two elements is owned once.
			if (modifier && seen.insert(modifier).second)
				m_OwnedModifiers.AddToTail(modifier);
		}
	};
	takeModifiers(m_Modifiers);
	// Walked with an explicit stack, so a deep tree does not recurse.
	CUtlVector<CSmartPropElement*> stack;
	// Pushed last to first so that elements pop in list order. For children A and B, where A holds
	// A1, the stack gives A, A1, B, and m_OwnedElements ends up parent first.
	for (int i = m_Children.Count() - 1; i >= 0; --i)
		stack.AddToTail(m_Children[i]);
	CUtlVector<CSmartPropElement*> children;
	while (!stack.IsEmpty())
	{
		CSmartPropElement* element = stack.Tail();
		stack.RemoveMultipleFromTail(1);
		// Skipping elements already seen also ends the walk if the tree loops back on itself.
		if (!element || !seen.insert(element).second)
			continue;
		m_OwnedElements.AddToTail(element);
		takeModifiers(element->m_Modifiers);
		for (CSmartPropSelectionCriteria* criteria : element->m_SelectionCriteria)
		{
			if (criteria && seen.insert(criteria).second)
				m_OwnedCriteria.AddToTail(criteria);
		}
		// The list is reused between turns, so it is emptied to hold only this element's children.
		children.RemoveAll();
		element->CollectChildren(children);
		for (int i = children.Count() - 1; i >= 0; --i)
			stack.AddToTail(children[i]);
	}
}

void CSmartPropRoot::Load(CKV3TransferLoadContext* context)
{
	// Must come before any member is read, because the lists it deletes through are refilled
	// below.
	FreeTree();
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropRoot>();
	LoadSmartPropInt32(context, "m_nContentVersion", defaults, &m_nContentVersion);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_nMaxDepth", m_nMaxDepth, defaults);
	LoadRootPointerMember(context, "m_Variables", defaults, m_Variables);
	LoadRootPointerMember(context, "m_Choices", defaults, m_Choices);
	LoadRootPointerMember(context, "m_Children", defaults, m_Children);
	LoadRootPointerMember(context, "m_Modifiers", defaults, m_Modifiers);
	// Only the graph's name is read here; m_hPulseGraph is not set by this method.
	LoadSmartPropString(context, "m_hPulseGraph", defaults, &m_PulseGraphName);
	// Has to be last: it walks m_Children and m_Modifiers, and before they are filled it would
	// find nothing to own, so FreeTree would not delete the loaded objects.
	TakeOwnershipOfTree();
}

void CSmartPropRoot::Save(CKV3TransferSaveContext* context) const
{
	// Writes the same seven members as Load, in the same order. The owned lists are left out
	// because Load rebuilds them from the tree.
	context->SaveMemberInt32(KV3MemberName_t("m_nContentVersion"), m_nContentVersion);
	SaveMemberEvaluatedAttribute(*context, "m_nMaxDepth", &m_nMaxDepth);
	context->SavePolymorphicPointerVector("m_Variables", m_Variables);
	context->SavePolymorphicPointerVector("m_Choices", m_Choices);
	context->SavePolymorphicPointerVector("m_Children", m_Children);
	context->SavePolymorphicPointerVector("m_Modifiers", m_Modifiers);
	if (KeyValues3* graph = CreateSmartPropMember(context, "m_hPulseGraph"))
		graph->SetString(m_PulseGraphName.Get(), KV3_SUBTYPE_RESOURCE);
}

int32 CSmartPropRoot::GetMaxDepth(IAttributeEvaluationContext& context) const
{
	const int32 depth = m_nMaxDepth.Evaluate(context);
	// Only the upper end is limited: zero or a negative depth passes through unchanged.
	return depth < kMaxDepthCap ? depth : kMaxDepthCap;
}

int32 CSmartPropRoot::FindVariableIndex(const char* name) const
{
	for (int i = 0; i < m_Variables.Count(); ++i)
	{
		// Case is ignored and the first match wins. A null name is searched as an empty one, so it
		// can match a variable without a name; null entries are skipped.
		if (m_Variables[i] && Z_stricmp_fast(m_Variables[i]->m_VariableName.Get(), name ? name : "") == 0)
			return i;
	}
	return -1;
}

const char* CSmartPropRoot::GetVariableName(int32 index) const
{
	// The index is not checked, so it must lie between 0 and the variable count minus 1; the -1 of
	// a failed FindVariableIndex must be filtered out first. A null entry gives an empty name.
	const CSmartPropVariable* variable = m_Variables[index];
	return variable ? variable->m_VariableName.Get() : "";
}

void CSmartPropRoot::GetVariableTypeInfo(int32 index, int32* kind, CUtlString* typeDetail, int32* dataType) const
{
	// On a bad index or null entry the outputs keep their old values, so callers should set them
	// beforehand. Each output pointer may be null when that part is not wanted.
	if (index < 0 || index >= m_Variables.Count() || !m_Variables[index])
		return;
	const CSmartPropVariable* variable = m_Variables[index];
	if (kind)
		*kind = variable->GetParameterKind();
	if (typeDetail)
		*typeDetail = variable->GetTypeDetail();
	if (dataType)
		*dataType = variable->GetDataType();
}

bool CSmartPropRoot::IsVariableExposed(int32 index) const
{
	// Needs a valid index, as GetVariableName does; a null entry counts as not exposed.
	const CSmartPropVariable* variable = m_Variables[index];
	return variable && variable->m_bExposeAsParameter;
}

void CSmartPropRoot::WriteVariableDefault(int32 index, KeyValues3* out) const
{
	if (!out || index < 0 || index >= m_Variables.Count() || !m_Variables[index])
		return;
	m_Variables[index]->WriteDefaultValue(out);
}

void CSmartPropRoot::GetVariableValue(int32 index, const CSmartPropParameterValueStore& store, KeyValues3* out) const
{
	const CSmartPropVariable* variable = index >= 0 && index < m_Variables.Count() ? m_Variables[index] : nullptr;
	KeyValues3 stored;
	// The lookup goes by element ID, so a renamed variable keeps its stored value as long as its
	// ID stays the same.
	if (variable && store.GetValueById(variable->m_nElementID, &stored))
	{
		if (out)
			out->CopyFrom(stored);
		return;
	}
	// Reached when nothing is stored and also for a bad index, which WriteVariableDefault rejects,
	// leaving out untouched.
	WriteVariableDefault(index, out);
}

CSmartPropChoice* CSmartPropRoot::GetChoice(int32 index) const
{
	return index >= 0 && index < m_Choices.Count() ? m_Choices[index] : nullptr;
}

void CSmartPropRoot::CollectParameterDescriptions(CUtlVector<SmartPropParameterDesc_t>& out) const
{
	// Reserves for the largest possible result: with 2 entries already in out, 3 choices and 4
	// variables it asks for 9. Variables that are skipped leave spare room.
	out.EnsureCapacityExact(out.Count() + m_Choices.Count() + m_Variables.Count());
	for (const CSmartPropChoice* choice : m_Choices)
	{
		// A null choice still gets an entry, so choice k always lands k places after the entries
		// that were in out at the start.
		const int i = out.AddToTail();
		if (choice)
			choice->DescribeParameter(&out[i]);
	}
	for (const CSmartPropVariable* variable : m_Variables)
	{
		if (!variable || !variable->m_bExposeAsParameter)
			continue;
		const int i = out.AddToTail();
		variable->DescribeParameter(&out[i]);
		// Whether a description is usable is known only once it is filled in, so it is written in
		// place and then taken out again. It is the last entry, so removing it moves no other.
		if (out[i].m_nKind == SMARTPROP_PARAM_NONE || out[i].m_nElementID == -1 || out[i].m_Name.IsEmpty())
			out.Remove(i);
	}
}

void CSmartPropRoot::CollectPathNames(CUtlVector<SmartPropPathName_t>& out) const
{
	// Going through the owned list visits a shared element once, and no null check is needed
	// because TakeOwnershipOfTree never adds null.
	for (const CSmartPropElement* element : m_OwnedElements)
		element->CollectPathNames(out);
}
