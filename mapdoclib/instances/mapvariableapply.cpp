// Applying map variables to the nodes of a world: single values, active choices, prefab overrides, the choices a
// "choices" variable offers, the assets that choices name, and the numbering of generated names.
#include <mapdoclib/instances/mapvariableset.h>

#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/nodes/mapnode.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/strtools_text.h>

#include <cstring>
#include <unordered_map>

namespace
{
// Carries variable values to the nodes whose keys are bound to them, the values of chosen choices
// replacing the variables' own. Values reach a node through ApplyNodeVariableValue, whether one
// value, one choice or the whole set is applied. For the whole set, ApplyAllVariablesToNodes goes
// node by node with the set's own values, while ApplyVariables first asks an override lookup and
// then goes name by name. The other functions query the set: who uses a variable, which choices it
// offers and which resources the choices name.
bool EqualNoCase(const char* a, const char* b)
{
	return Z_stricmp_fast(a ? a : "", b ? b : "") == 0;
}

// Every node below the world that is not a world nor below another world.
template <typename Fn>
void ForEachNodeOfWorld(CMapNode* world, Fn&& fn)
{
	if (!world)
		return;
	CMapNodeIterator it;
	it.m_nFilterFlags = MAPNODE_FILTER_SKIP_WORLDS;
	for (CMapNode* node = world->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
		fn(node);
}

// A name-to-value table with names compared ignoring case, in the order the names came in.
struct VariableTable_t
{
	// The arrays run in parallel: m_Values[i] belongs to m_Names[i], so an entry must be added to
	// both.
	CUtlVector<CUtlString> m_Names;
	CUtlVector<CUtlString> m_Values;

	int Find(const char* name) const
	{
		for (int i = 0; i < m_Names.Count(); ++i)
		{
			if (EqualNoCase(m_Names[i].Get(), name))
				return i;
		}
		return -1;
	}
	void Set(const char* name, const char* value)
	{
		int i = Find(name);
		if (i < 0)
		{
			i = m_Names.AddToTail(CUtlString(name ? name : ""));
			m_Values.AddToTail();
		}
		// A later value replaces an earlier one but keeps its place: setting "a", "b" and then "A"
		// leaves two entries, with "a" still first.
		m_Values[i] = value ? value : "";
	}
};

// Finds the set's variables by the names that bindings hold. Bindings and the set intern their texts in the one symbol
// table, so an exact spelling is one pointer lookup; any other spelling falls back to the case-blind search.
class CVariableIndexLookup
{
public:
	explicit CVariableIndexLookup(const CMapVariableSet& set) : m_Set(set)
	{
		// Counting down lets the lowest index win when a name occurs twice: for entries 1 and 4, 4
		// is written first and 1 then overwrites it.
		for (int i = set.GetVariableCount() - 1; i >= 0; --i)
			m_ByText[set.m_VariableNames[i].String()] = i;
	}
	int Find(const CUtlSymbolLarge& name) const
	{
		// The map compares addresses, not letters, so a miss does not mean that the variable is
		// unknown. The table is a snapshot and must not be used after the set's variables change.
		auto it = m_ByText.find(name.String());
		return it != m_ByText.end() ? it->second : m_Set.FindVariable(name.String() ? name.String() : "");
	}

private:
	const CMapVariableSet& m_Set;
	std::unordered_map<const char*, int> m_ByText;
};

// The variable indices a node binds keys to, ascending and each once.
void CollectBoundVariableIndices(CMapNode* node, const CVariableIndexLookup& lookup, CUtlSymbolLarge namesAttribute,
	CUtlVector<int>* out)
{
	// Cleared here because the caller reuses one vector for all nodes.
	out->RemoveAll();
	const CDmArrayRef<CUtlSymbolLarge> names(node->CDmElement::FindAttribute(namesAttribute));
	for (int b = 0; b < names.Count(); ++b)
	{
		const int index = lookup.Find(names[b]);
		if (index >= 0 && out->Find(index) < 0)
			out->AddToTail(index);
	}
	// Bindings come in the node's own order: names that resolve to 3, 1, 3 leave 3, 1 after the
	// duplicate check, and 1, 3 after sorting.
	if (out->Count() > 1)
		out->SortPredicate([](int a, int b) { return a < b; });
}
} // namespace

void ApplyVariableValueToNodes(CMapNode* world, const char* name, const char* value)
{
	if (!name)
		return;
	ForEachNodeOfWorld(world, [&](CMapNode* node) { ApplyNodeVariableValue(node, name, value ? value : ""); });
}

bool ApplyVariableChoice(CMapNode* world, const CMapVariableChoiceGroup* group, const char* choiceName)
{
	// An unknown choice changes nothing and returns false; true means that the choice exists, not
	// that some node was bound to its variables.
	const CMapVariableChoice* choice = group ? group->FindChoice(choiceName) : nullptr;
	if (!choice)
		return false;
	ForEachNodeOfWorld(world, [&](CMapNode* node) {
		// Position j links the two lists: the group holds the variable names, the choice the value
		// for each.
		for (int j = 0; j < choice->GetValueCount(); ++j)
			ApplyNodeVariableValue(node, group->GetVariableName(j), choice->GetValue(j));
	});
	return true;
}

bool BindKeyToVariable(CMapNode* node, const char* key, const char* variableName)
{
	if (!node || !variableName || !node->ConnectAttributeToVariable(key, variableName))
		return false;
	const CMapVariableSet* set = GetMapVariableSet(node->GetMapRootElement());
	const char* value = set ? set->GetVariableValueByName(variableName) : nullptr;
	// A new binding takes the variable's current value at once. Without a set or a value the
	// binding still stands and the result is still true.
	if (value)
		ApplyNodeVariableValue(node, variableName, value);
	return true;
}

int CollectNodesUsingVariable(CMapNode* world, const char* name, CUtlVector<CMapNode*>* out)
{
	if (!name)
		return 0;
	int count = 0;
	ForEachNodeOfWorld(world, [&](CMapNode* node) {
		if (!node->IsVariableConnected(name))
			return;
		// Counted apart from the list, so callers may pass null for out; a given list is appended
		// to, not cleared.
		++count;
		if (out)
			out->AddToTail(node);
	});
	return count;
}

void CMapVariableSet::ApplyActiveChoicesToValues(CUtlVector<CUtlString>* values) const
{
	// The vector must hold one value per variable, in index order, because the results are written
	// by variable index.
	if (!values || values->Count() != GetVariableCount())
		return;
	for (int g = 0; g < GetChoiceGroupCount(); ++g)
	{
		const CMapVariableChoiceGroup* group = GetChoiceGroup(g);
		const CMapVariableChoice* choice = group ? group->FindChoice(group->GetActiveValue()) : nullptr;
		if (!choice)
			continue;
		for (int k = 0; k < choice->GetValueCount(); ++k)
		{
			// If variable 2 is "skin" with value "red" and the active choice sets "skin" to
			// "blue", values[2] becomes "blue". Names the set does not know are skipped, and where
			// two groups set one variable, the later group wins.
			const int index = FindVariable(group->GetVariableName(k));
			if (index >= 0 && index < values->Count())
				(*values)[index] = choice->GetValue(k);
		}
	}
}

void CMapVariableSet::ApplyAllVariablesToNodes(CMapNode* world) const
{
	const int count = GetVariableCount();
	if (!world || count == 0)
		return;
	CUtlVector<CUtlString> values;
	values.SetCount(count);
	for (int i = 0; i < count; ++i)
		values[i] = GetVariableValue(i);
	// Choices must be settled before the nodes are visited, since each node then receives only the
	// final values.
	ApplyActiveChoicesToValues(&values);

	// Each bound node takes the variables in index order; a variable it binds no key to would change nothing there,
	// so only its own are visited.
	const CVariableIndexLookup lookup(*this);
	const CUtlSymbolLarge namesAttribute = g_pDataModel->GetSymbol("variableNames");
	CUtlVector<int> bound;
	ForEachNodeOfWorld(world, [&](CMapNode* node) {
		if (node->GetVariableConnectionCount() <= 0)
			return;
		CollectBoundVariableIndices(node, lookup, namesAttribute, &bound);
		for (int index : bound)
			ApplyNodeVariableValue(node, GetVariableName(index), values[index].Get() ? values[index].Get() : "");
	});
}

void CMapVariableSet::ApplyVariables(CMapNode* world, const IMapVariableOverrideLookup* lookup) const
{
	VariableTable_t table;
	for (int i = 0; i < GetVariableCount(); ++i)
	{
		const char* name = GetVariableName(i);
		const char* answer = lookup ? lookup->LookupOverride(name) : nullptr;
		// Only a null answer falls back to the variable's own value; an empty override is a real
		// value and is applied.
		table.Set(name, answer ? answer : GetVariableValue(i));
	}
	for (int g = 0; g < GetChoiceGroupCount(); ++g)
	{
		const CMapVariableChoiceGroup* group = GetChoiceGroup(g);
		if (!group)
			continue;
		const char* answer = lookup ? lookup->LookupOverride(group->GetName()) : nullptr;
		// An override that names no existing choice skips the group; it does not fall back to the
		// active choice.
		const CMapVariableChoice* choice = group->FindChoice(answer ? answer : group->GetActiveValue());
		if (!choice)
			continue;
		// Choices are written after the variables and so beat an override of the variable itself:
		// with "color" overridden to "red" and the chosen choice setting it to "blue", the nodes
		// get "blue". A name the set lacks is added to the table and applied too.
		for (int k = 0; k < choice->GetValueCount(); ++k)
			table.Set(group->GetVariableName(k), choice->GetValue(k));
	}
	// Nodes are touched only once the table is complete, so a replaced value does not reach them
	// first.
	for (int e = 0; e < table.m_Names.Count(); ++e)
		ApplyVariableValueToNodes(world, table.m_Names[e].Get(), table.m_Values[e].Get());
}

int CMapVariableSet::GetVariableChoices(int i, CUtlVector<MapNodeAttributeChoice_t>* out) const
{
	// Cleared before the checks, so a failed call leaves no old entries; GetVariableChoiceCount
	// relies on the list being empty then.
	if (out)
		out->RemoveAll();
	if (GetVariableType(i) != GDVT_CHOICES)
		return -1;
	CUtlVector<CMapNode*> users;
	// The results differ: 1 means that no node uses the variable, -1 that it is not of the choices
	// type or that no user gave a key, and 0 that a node was asked.
	if (CollectNodesUsingVariable(GetWorld(), GetVariableName(i), &users) == 0)
		return 1;
	for (CMapNode* node : users)
	{
		const char* key = node->GetKeyForVariable(GetVariableName(i));
		if (!key || !*key)
			continue;
		CUtlVector<MapNodeAttributeChoice_t> local;
		node->GetAttributeChoices(key, out ? out : &local);
		// The first user with a key decides; the keys of later users are not merged in.
		return 0;
	}
	return -1;
}

int CMapVariableSet::GetVariableChoiceCount(int i) const
{
	CUtlVector<MapNodeAttributeChoice_t> choices;
	GetVariableChoices(i, &choices);
	return choices.Count();
}

void CMapVariableSet::CollectAssetReferences(IMapVariableAssetSink* sink) const
{
	if (!sink)
		return;
	for (int i = 0; i < GetVariableCount(); ++i)
	{
		const int type = GetVariableType(i);
		if (type != GDVT_RESOURCE && type != GDVT_RESOURCE_NAME)
			continue;
		const char* name = GetVariableName(i);
		for (int g = 0; g < GetChoiceGroupCount(); ++g)
		{
			const CMapVariableChoiceGroup* group = GetChoiceGroup(g);
			if (!group)
				continue;
			for (int k = 0; k < group->GetVariableCount(); ++k)
			{
				if (!EqualNoCase(group->GetVariableName(k), name))
					continue;
				// Every choice of the group is reported, not just the active one, since another
				// may be selected later. Index k is the variable's position in the group and picks
				// its value in each choice. A resource named by two choices reaches the sink
				// twice.
				for (int c = 0; c < group->GetChoiceCount(); ++c)
				{
					const CMapVariableChoice* choice = group->GetChoice(c);
					const char* value = choice ? choice->GetValue(k) : nullptr;
					if (!value)
						continue;
					CResourceNameTyped asset;
					asset.SetName(value);
					sink->OnAssetReference(asset, 1);
				}
			}
		}
	}
}
