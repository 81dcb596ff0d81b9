/*
 * Turns the resource names used by a definition's elements into integer positions, and answers
 * questions about the definitions behind them. ResolveDefinitionReferences walks the element tree
 * and hands one resolver to each element, so equal names share a position. GetReferencedDefinition
 * later maps such a position back through m_ReferencedData, which must therefore keep the
 * resolver's order.
 */
#include <smartprops/smartpropreferences.h>

#include <smartprops/caselessnameindex.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartproproot.h>

#include <algorithm>
#include <strings.h>

namespace
{
bool SameResourceIdentity(const CResourceNameTyped& a, const CResourceNameTyped& b)
{
	return a.GetNameHash() == b.GetNameHash() && a.GetTypeCode() == b.GetTypeCode();
}
} // namespace

CSmartPropReferenceResolver::CSmartPropReferenceResolver(const CResourceNameTyped& ownName) : m_OwnName(ownName) {}

int32 CSmartPropReferenceResolver::ResolveReference(const CResourceNameTyped& name)
{
	// An empty name skips this test, so it cannot count as a self reference even when m_OwnName is
	// empty too.
	if (!name.IsEmpty() && SameResourceIdentity(name, m_OwnName))
		return SMARTPROP_REFERENCE_SELF;
	const int found = m_Index.Find(name.GetNameHash());
	if (found >= 0)
	{
		const int32 position = m_Index.Element(found);
		if (SameResourceIdentity(m_Names[position], name))
			return position;
		// The index holds one position per name hash. If a name with type A sits at 0 and the same
		// hash arrives with type B, B is stored at 1 but not indexed, and this scan finds it next
		// time.
		for (int32 i = 0; i < m_Names.Count(); ++i)
		{
			if (SameResourceIdentity(m_Names[i], name))
				return i;
		}
	}
	const int32 position = m_Names.AddToTail(name);
	if (found < 0)
		m_Index.Insert(name.GetNameHash(), position);
	return position;
}

void ResolveDefinitionReferences(SmartPropDefinitionResource_t& definition, CSmartPropReferenceResolver& resolver)
{
	if (!definition.m_pRoot)
		return;
	CUtlVector<CSmartPropElement*> pending;
	// Pushed in reverse because the stack pops from its tail: children A, B are visited as A, A's
	// descendants, then B. Positions are handed out in that order.
	for (int i = definition.m_pRoot->m_Children.Count() - 1; i >= 0; --i)
		pending.AddToTail(definition.m_pRoot->m_Children[i]);
	CUtlVector<CSmartPropElement*> children;
	while (pending.Count() > 0)
	{
		CSmartPropElement* element = pending.Tail();
		pending.RemoveMultipleFromTail(1);
		if (!element)
			continue;
		element->ResolveReferences(resolver);
		children.RemoveAll();
		element->CollectChildren(children);
		for (int i = children.Count() - 1; i >= 0; --i)
			pending.AddToTail(children[i]);
	}
}

const SmartPropDefinitionResource_t* GetReferencedDefinition(const SmartPropDefinitionResource_t* definition, int32 index)
{
	if (!definition)
		return nullptr;
	if (index == SMARTPROP_REFERENCE_SELF)
		return definition;
	if (index >= 0 && index < definition->m_ReferencedData.Count())
		return definition->m_ReferencedData[index];
	return nullptr;
}

bool DefinitionReferencesResource(const SmartPropDefinitionResource_t* definition, const SmartPropDefinitionResource_t* resource)
{
	if (!definition || !resource)
		return false;
	CUtlHashMap<const SmartPropDefinitionResource_t*, int> visited;
	// Marking definitions as they are pushed keeps reference cycles from looping forever.
	visited.Insert(definition, 0);
	CUtlVector<const SmartPropDefinitionResource_t*> pending;
	pending.AddToTail(definition);
	while (pending.Count() > 0)
	{
		const SmartPropDefinitionResource_t* current = pending.Tail();
		pending.RemoveMultipleFromTail(1);
		for (const SmartPropDefinitionResource_t* child : current->m_ReferencedData)
		{
			// Tested before the visited check, so asking whether a definition references itself
			// gives true when a cycle leads back to it.
			if (child == resource)
				return true;
			if (child && visited.Find(child) < 0)
			{
				visited.Insert(child, 0);
				pending.AddToTail(child);
			}
		}
	}
	return false;
}

void CollectDefinitionPathNames(const SmartPropDefinitionResource_t* definition, CUtlVector<SmartPropPathName_t>& out)
{
	out.Purge();
	if (!definition || !definition->m_pRoot)
		return;
	CUtlVector<SmartPropPathName_t> scratch;
	definition->m_pRoot->CollectPathNames(scratch);
	// A hashed set of the names kept so far: a definition with many paths is not compared name against name.
	CCaselessNameIndex kept;
	for (const SmartPropPathName_t& pair : scratch)
	{
		const char* name = pair.m_Name.Get() ? pair.m_Name.Get() : "";
		if (!*name)
			continue;
		bool inserted = false;
		// out.Count() is the position the name is about to take. For names differing only in case,
		// the first spelling and number win.
		kept.FindOrInsert(name, out.Count(), &inserted);
		if (!inserted)
			continue;
		SmartPropPathName_t& added = out[out.AddToTail()];
		added.m_Name.Set(name);
		added.m_nNumber = pair.m_nNumber;
	}
	if (out.Count() > 1)
		std::stable_sort(out.begin(), out.end(),
			[](const SmartPropPathName_t& a, const SmartPropPathName_t& b) { return strcasecmp(a.m_Name.Get(), b.m_Name.Get()) < 0; });
}

void DescribeDefinitionParameters(const SmartPropDefinitionResource_t* definition, CUtlVector<SmartPropParameterDesc_t>& out)
{
	// Without a definition or root, out is left untouched, whereas CollectDefinitionPathNames
	// empties it first.
	if (definition && definition->m_pRoot)
		definition->m_pRoot->CollectParameterDescriptions(out);
}
