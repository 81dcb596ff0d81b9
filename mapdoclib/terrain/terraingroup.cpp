// Terrain groups: inputs that follow the entering names of the group-inputs nodes, and outputs forwarded through
// the group-outputs nodes until a layer answers.
#include <mapdoclib/terrain/terraingroup.h>

#include "terrainclassinfo.h"

#include <datamodel/dmelementfactory.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>

#include <cctype>
#include <string>
#include <unordered_map>

// Lets a terrain group pass data in and out by name. A lookup on the group finds an entry of a
// group-outputs child and follows that entry's source; when the source is a group-inputs node, the
// lookup goes on to the owning group's input of the same name and so to whatever feeds the group
// from outside. The group's inputs are rebuilt lazily from the names its group-inputs children
// list, after a flag is raised. Its name indexes are caches, checked against stamps and array
// addresses before use. A per-thread hop count ends lookups whose wiring loops back on itself.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainGroupBase, CMapTerrainGroupBase, CMapTerrainElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainGroup, CMapTerrainGroup, CMapTerrainGroupBase, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainGroupInputs, CMapTerrainGroupInputs, CMapTerrainElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainGroupOutputs, CMapTerrainGroupOutputs, CMapTerrainElement, 0)

IMPLEMENT_TERRAIN_CLASS_INFO(CMapTerrainGroupBase, "CMapTerrainElement")
IMPLEMENT_TERRAIN_CLASS_INFO(CMapTerrainGroup, "CMapTerrainGroupBase")
IMPLEMENT_TERRAIN_CLASS_INFO(CMapTerrainGroupInputs, "CMapTerrainElement")
IMPLEMENT_TERRAIN_CLASS_INFO(CMapTerrainGroupOutputs, "CMapTerrainElement")

namespace
{
// An output lookup that crosses more group boundaries than this is caught in a cycle of wiring and answers null.
constexpr int kTerrainGroupMaxLookupHops = 64;
// Kept per thread, so lookups running side by side do not add to each other's depth.
thread_local int t_nTerrainGroupLookupHops = 0;

// Counts one hop of an output lookup for as long as it runs.
class CTerrainGroupLookupHop
{
public:
	// Pairing the increment with the destructor restores the count on every way out of a lookup,
	// including the refusal for depth.
	CTerrainGroupLookupHop() { ++t_nTerrainGroupLookupHops; }
	~CTerrainGroupLookupHop() { --t_nTerrainGroupLookupHops; }
	// A copy would decrement without having incremented, so copying is ruled out.
	CTerrainGroupLookupHop(const CTerrainGroupLookupHop&) = delete;
	CTerrainGroupLookupHop& operator=(const CTerrainGroupLookupHop&) = delete;
	// The count already includes the current hop, so the 64th nested hop still runs and the 65th
	// is refused.
	bool IsTooDeep() const { return t_nTerrainGroupLookupHops > kTerrainGroupMaxLookupHops; }
};

// Folds a name byte by byte so that "Height" and "height" share one key; null becomes the empty
// key. The cast to unsigned char matters because tolower is undefined for negative values other
// than EOF.
std::string TerrainGroupCaselessKey(const char* name)
{
	std::string key(name ? name : "");
	for (char& c : key)
		c = char(std::tolower(static_cast<unsigned char>(c)));
	return key;
}

// Returns the attribute itself so that a caller can set further options in the same expression, as
// the external inputs do with m_nAutoExpand.
template <typename Attr>
Attr& DescribeTerrainGroupAttr(Attr& attribute, const char* owner, const char* displayName, bool optionFlag)
{
	attribute.SetNames(attribute.m_Name.Get(), owner, TOOLATTR_EMBEDDED_PROPERTIES_KEY);
	attribute.m_DisplayName = displayName;
	attribute.m_bOptionFlag = optionFlag;
	return attribute;
}
} // namespace

// --- CMapTerrainGroupBase ---------------------------------------------------------------------------------------------

void CMapTerrainGroupBase::OnConstruction()
{
	CMapTerrainElement::OnConstruction();
	// A new group has not read its children yet; the flag makes the first use of the inputs
	// collect the names.
	m_bInputsNeedRefresh = true;
}

void CMapTerrainGroupBase::OnDestruction()
{
	m_Inputs.Purge();
	CMapTerrainElement::OnDestruction();
}

void CMapTerrainGroupBase::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	CMapTerrainElement::GetAttributeTable(out);
	GetAttributeTable_CMapTerrainGroupBase(out);
}

void CMapTerrainGroupBase::GetAttributeTable_CMapTerrainGroupBase(CUtlVector<IBaseToolAttr*>* out)
{
	// One static attribute serves every group, so the accessors take the instance as a parameter
	// and must not capture one.
	static CConcreteToolAttrGetForModify<CUtlVector<CTerrainInput>, CMapTerrainGroupBase> s_Inputs(
		"inputs", [](CMapTerrainGroupBase* g) -> const CUtlVector<CTerrainInput>& { return g->m_Inputs; },
		[](CMapTerrainGroupBase* g) -> CUtlVector<CTerrainInput>& { return g->m_Inputs; });
	static const bool s_bSetUp = (DescribeTerrainGroupAttr(s_Inputs, "CMapTerrainGroupBase", "Inputs", false), true);
	(void)s_bSetUp;
	out->AddToTail(&s_Inputs);
}

// Only a group-inputs child can change the group's input names, so only that class raises the
// flag. A group-outputs child needs none, since the output index compares the child list's stamp
// on each use. Consumers are notified for a child of any class.
void CMapTerrainGroupBase::OnChildAdded(CMapNode* child)
{
	CMapTerrainElement::OnChildAdded(child);
	if (child && child->IsMapClass("CMapTerrainGroupInputs"))
		m_bInputsNeedRefresh = true;
	NotifyConsumersOfSource(GetChildElementSet(), child);
}

void CMapTerrainGroupBase::OnChildRemoved(CMapNode* child)
{
	CMapTerrainElement::OnChildRemoved(child);
	// The names this child supplied must go, along with the inputs that no other child names.
	if (child && child->IsMapClass("CMapTerrainGroupInputs"))
		m_bInputsNeedRefresh = true;
	NotifyConsumersOfSource(GetChildElementSet(), child);
}

// Appends to the list without clearing it. The pointers lead into m_Inputs, so a later refresh
// that resizes the array can leave them dangling; fetch them again rather than keep them.
void CMapTerrainGroupBase::GetInputs(CUtlVector<CTerrainInput*>* out)
{
	RefreshInputs();
	for (CTerrainInput& input : m_Inputs)
		out->AddToTail(&input);
}

bool CMapTerrainGroupBase::HasOutputs()
{
	RefreshOutputIndex();
	return m_OutputEntries.Count() > 0;
}

// Lists every entry, duplicates included, although a lookup by name reaches only the first entry
// of that name.
void CMapTerrainGroupBase::GetOutputNames(CUtlVector<const char*>* out)
{
	RefreshOutputIndex();
	for (const CTerrainInput* entry : m_OutputEntries)
		out->AddToTail(entry->GetName());
}

CTerrainInput* CMapTerrainGroupBase::FindOutputEntry(const char* name)
{
	RefreshOutputIndex();
	const int slot = m_OutputIndex.Find(name ? name : "");
	return slot < 0 ? nullptr : m_OutputEntries[m_OutputIndex.GetEntryIndex(slot)];
}

// Tells whether the cached output index may still be used, with the cheap comparisons ahead of the
// walk over the nodes. The name stamp is shared by all inputs, so a change of it voids the index
// even if the renamed input belongs elsewhere. With no owner node, an index built for no owner is
// still right.
bool CMapTerrainGroupBase::OutputIndexHolds(const CMapNode* owner) const
{
	if (!m_bOutputIndexBuilt || owner != m_pOutputIndexOwner || CTerrainInput::NameStamp() != m_nOutputIndexNameStamp)
		return false;
	if (!owner)
		return true;
	if (owner->GetChildListStamp() != m_nOutputIndexChildStamp)
		return false;
	// A node is looked at only once its place in the list still resolves to it: a child destroyed in place leaves
	// its handle behind without a change of the list.
	for (const OutputIndexNode_t& seen : m_OutputIndexNodes)
	{
		// The index stores pointers into each node's entry array, so a moved base or a changed
		// count means they may no longer point at live entries. The child comparison must stay
		// first, as the others dereference the stored node.
		if (owner->GetChild(seen.m_nChild) != seen.m_pNode ||
			seen.m_pNode->m_InternalInputs.Base() != seen.m_pEntriesBase ||
			seen.m_pNode->m_InternalInputs.Count() != seen.m_nEntryCount)
			return false;
	}
	return true;
}

// Rebuilds the entry list and its name index from the group-outputs children, unless the cached
// ones still hold. Without an owner node the result is an empty index, which counts as built.
void CMapTerrainGroupBase::RefreshOutputIndex()
{
	ITerrainElementSet* inner = GetInnerElementSet();
	CMapNode* owner = inner ? inner->GetOwnerNode() : nullptr;
	if (OutputIndexHolds(owner))
		return;
	m_OutputIndexNodes.RemoveAll();
	m_OutputEntries.RemoveAll();
	for (int i = 0; owner && i < owner->GetChildCount(); ++i)
	{
		CMapNode* child = owner->GetChild(i);
		if (!child || !child->IsMapClass("CMapTerrainGroupOutputs"))
			continue;
		CMapTerrainGroupOutputs* outputs = static_cast<CMapTerrainGroupOutputs*>(child);
		// Binding comes before the addresses and names are recorded, so the index describes the
		// entries as lookups will find them.
		outputs->BindEntries();
		OutputIndexNode_t& seen = m_OutputIndexNodes[m_OutputIndexNodes.AddToTail()];
		seen.m_nChild = i;
		seen.m_pNode = outputs;
		seen.m_pEntriesBase = outputs->m_InternalInputs.Base();
		seen.m_nEntryCount = outputs->m_InternalInputs.Count();
		for (CTerrainInput& entry : outputs->m_InternalInputs)
			m_OutputEntries.AddToTail(&entry);
	}
	// The first entry of a name, in child order, serves it.
	m_OutputIndex.RemoveAll(m_OutputEntries.Count());
	// With entries named "a", "b", "a", the index maps "a" to 0 and "b" to 1, and entry 2 stays
	// out of reach by name.
	for (int i = 0; i < m_OutputEntries.Count(); ++i)
		m_OutputIndex.FindOrInsert(m_OutputEntries[i]->GetName(), i);
	m_pOutputIndexOwner = owner;
	m_nOutputIndexChildStamp = owner ? owner->GetChildListStamp() : 0;
	// Read after the children were bound: if binding moves the stamp, an earlier reading would
	// make the new index look out of date at once.
	m_nOutputIndexNameStamp = CTerrainInput::NameStamp();
	m_bOutputIndexBuilt = true;
}

// Following the entry's source may lead into another group or back into this one, which is why the
// hop is counted before anything is looked up. A name without an entry answers null, as does a
// lookup that is too deep.
ITerrainDataSource* CMapTerrainGroupBase::FindOutput(const char* name)
{
	CTerrainGroupLookupHop hop;
	if (hop.IsTooDeep())
		return nullptr;
	CTerrainInput* entry = FindOutputEntry(name);
	return entry ? entry->GetSourceOutput() : nullptr;
}

CTerrainInput* CMapTerrainGroupBase::FindInputByName(const char* name)
{
	RefreshInputs();
	// Taken after RefreshInputs, which may rename inputs. The base and count are compared as well,
	// because the array can be replaced or resized without going through a rename.
	const uint64 stamp = CTerrainInput::NameStamp();
	if (stamp != m_nInputIndexStamp || m_Inputs.Base() != m_pInputIndexBase || m_Inputs.Count() != m_nInputIndexCount)
	{
		// The first input of a name keeps it.
		m_InputIndex.RemoveAll(m_Inputs.Count());
		for (int i = 0; i < m_Inputs.Count(); ++i)
			m_InputIndex.FindOrInsert(m_Inputs[i].GetName(), i);
		m_nInputIndexStamp = stamp;
		m_pInputIndexBase = m_Inputs.Base();
		m_nInputIndexCount = m_Inputs.Count();
	}
	const int slot = m_InputIndex.Find(name ? name : "");
	return slot < 0 ? nullptr : &m_Inputs[m_InputIndex.GetEntryIndex(slot)];
}

// Gathers the input names in child order and then list order, dropping repeats regardless of case
// and keeping the first spelling. Children listing "Height", "Mask" and "height" give "Height" and
// "Mask". Without an owner node the list ends up empty.
void CMapTerrainGroupBase::CollectExternalInputNames(CUtlVector<CUtlString>* out)
{
	out->RemoveAll();
	out->EnsureCapacity(32);
	ITerrainElementSet* inner = GetInnerElementSet();
	CMapNode* owner = inner ? inner->GetOwnerNode() : nullptr;
	if (!owner)
		return;
	std::unordered_map<std::string, int> seen;
	for (int i = 0; i < owner->GetChildCount(); ++i)
	{
		CMapNode* child = owner->GetChild(i);
		if (!child || !child->IsMapClass("CMapTerrainGroupInputs"))
			continue;
		for (const CUtlString& name : static_cast<CMapTerrainGroupInputs*>(child)->m_ExternalInputs)
		{
			const char* text = name.Get() ? name.Get() : "";
			if (seen.emplace(TerrainGroupCaselessKey(text), out->Count()).second)
				out->AddToTail(CUtlString(text));
		}
	}
}

void CMapTerrainGroupBase::RefreshInputs()
{
	if (!m_bInputsNeedRefresh)
		return;
	// Cleared before the work starts, so a request raised during the rebuild survives for the next
	// call, and a nested call returns at once instead of recursing.
	m_bInputsNeedRefresh = false;
	// The wiring goes with the names: remember it by name (the first input of a name counts).
	std::unordered_map<std::string, CTerrainInput> wiring;
	// Copies are needed because the resize below may move or destroy the inputs being remembered.
	for (const CTerrainInput& input : m_Inputs)
		wiring.emplace(TerrainGroupCaselessKey(input.GetName()), CTerrainInput(input));
	CUtlVector<CUtlString> names;
	CollectExternalInputNames(&names);
	m_Inputs.SetCount(names.Count());
	for (int i = 0; i < names.Count(); ++i)
	{
		CTerrainInput& input = m_Inputs[i];
		// The slot may have served another name before. When the names go from "A", "B" to just
		// "B", slot 0 held A's wiring and now receives the copy stored under "b".
		input.Init(this, names[i].Get());
		input.SetNameVisible(false);
		auto found = wiring.find(TerrainGroupCaselessKey(names[i].Get()));
		if (found != wiring.end())
			input = found->second;
		else
			input.ClearSource();
	}
}

// --- CMapTerrainGroupInputs -------------------------------------------------------------------------------------------

void CMapTerrainGroupInputs::OnDestruction()
{
	m_ExternalInputs.Purge();
	CMapTerrainElement::OnDestruction();
}

void CMapTerrainGroupInputs::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	CMapTerrainElement::GetAttributeTable(out);
	GetAttributeTable_CMapTerrainGroupInputs(out);
}

void CMapTerrainGroupInputs::GetAttributeTable_CMapTerrainGroupInputs(CUtlVector<IBaseToolAttr*>* out)
{
	// The last callback has the owning group collect the names again; a node outside any group has
	// nobody to tell.
	static CConcreteToolAttrGetForModify<CUtlVector<CUtlString>, CMapTerrainGroupInputs> s_ExternalInputs(
		"externalInputs",
		[](CMapTerrainGroupInputs* n) -> const CUtlVector<CUtlString>& { return n->m_ExternalInputs; },
		[](CMapTerrainGroupInputs* n) -> CUtlVector<CUtlString>& { return n->m_ExternalInputs; },
		[](CMapTerrainGroupInputs* n) {
			if (CMapTerrainGroupBase* group = n->FindOwningGroup())
				group->SetInputsNeedRefresh();
		});
	static const bool s_bSetUp = [] {
		DescribeTerrainGroupAttr(s_ExternalInputs, "CMapTerrainGroupInputs", "External Inputs", true).m_nAutoExpand = 1;
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_ExternalInputs);
}

// Walks up from the parent and stops at the nearest group, so in nested groups a node belongs to
// the innermost one. The kind test also accepts classes derived from the group base.
CMapTerrainGroupBase* CMapTerrainGroupInputs::FindOwningGroup() const
{
	for (CMapNode* parent = GetParent(); parent; parent = parent->GetParent())
	{
		if (parent->IsKindOfMapClass("CMapTerrainGroupBase"))
			return static_cast<CMapTerrainGroupBase*>(parent);
	}
	return nullptr;
}

void CMapTerrainGroupInputs::CopyFrom(CMapNode* other, int32 flags)
{
	CMapTerrainElement::CopyFrom(other, flags);
	if (!other || other == this || !other->IsMapClass("CMapTerrainGroupInputs"))
		return;
	// Replaces the names outright, so the owning group is told afterwards to rebuild its inputs
	// and carry over the wiring of names that remain.
	m_ExternalInputs = static_cast<CMapTerrainGroupInputs*>(other)->m_ExternalInputs;
	if (CMapTerrainGroupBase* group = FindOwningGroup())
		group->SetInputsNeedRefresh();
}

// The pointers lead into this node's own strings and hold only until the external names change.
void CMapTerrainGroupInputs::GetOutputNames(CUtlVector<const char*>* out)
{
	for (const CUtlString& name : m_ExternalInputs)
		out->AddToTail(name.Get() ? name.Get() : "");
}

// Steps outwards: the name is matched against the owning group's inputs, and that input's source
// answers. This counts as a hop of its own, so a lookup that passes straight through one group
// uses two, one at the group and one here.
ITerrainDataSource* CMapTerrainGroupInputs::FindOutput(const char* name)
{
	CTerrainGroupLookupHop hop;
	if (hop.IsTooDeep())
		return nullptr;
	CMapTerrainGroupBase* group = FindOwningGroup();
	CTerrainInput* input = group ? group->FindInputByName(name) : nullptr;
	return input ? input->GetSourceOutput() : nullptr;
}

// --- CMapTerrainGroupOutputs ------------------------------------------------------------------------------------------

void CMapTerrainGroupOutputs::OnDestruction()
{
	m_InternalInputs.Purge();
	CMapTerrainElement::OnDestruction();
}

void CMapTerrainGroupOutputs::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	CMapTerrainElement::GetAttributeTable(out);
	GetAttributeTable_CMapTerrainGroupOutputs(out);
}

void CMapTerrainGroupOutputs::GetAttributeTable_CMapTerrainGroupOutputs(CUtlVector<IBaseToolAttr*>* out)
{
	static CConcreteToolAttrGetForModify<CUtlVector<CTerrainInput>, CMapTerrainGroupOutputs> s_InternalInputs(
		"internalInputs",
		[](CMapTerrainGroupOutputs* n) -> const CUtlVector<CTerrainInput>& { return n->m_InternalInputs; },
		[](CMapTerrainGroupOutputs* n) -> CUtlVector<CTerrainInput>& { return n->m_InternalInputs; },
		[](CMapTerrainGroupOutputs* n) { n->BindEntries(); });
	static const bool s_bSetUp =
		(DescribeTerrainGroupAttr(s_InternalInputs, "CMapTerrainGroupOutputs", "Group Outputs", true), true);
	(void)s_bSetUp;
	out->AddToTail(&s_InternalInputs);
}

// Makes this node the owner of each entry while keeping the entry's name. Entries can arrive
// through an attribute edit or CopyFrom, so users of the entries bind them first instead of
// relying on an earlier call.
void CMapTerrainGroupOutputs::BindEntries()
{
	for (CTerrainInput& entry : m_InternalInputs)
	{
		entry.Init(this, entry.GetName());
		entry.SetNameVisible(true);
	}
}

void CMapTerrainGroupOutputs::GetInputs(CUtlVector<CTerrainInput*>* out)
{
	BindEntries();
	for (CTerrainInput& entry : m_InternalInputs)
		out->AddToTail(&entry);
}

// Copies the entries one by one and leaves them unbound; GetInputs or the group's index rebuild
// binds them to this node before handing them out. Copying from itself or from a node of another
// class stops after the base part.
void CMapTerrainGroupOutputs::CopyFrom(CMapNode* other, int32 flags)
{
	CMapTerrainElement::CopyFrom(other, flags);
	if (!other || other == this || !other->IsMapClass("CMapTerrainGroupOutputs"))
		return;
	const CUtlVector<CTerrainInput>& from = static_cast<CMapTerrainGroupOutputs*>(other)->m_InternalInputs;
	m_InternalInputs.SetCount(from.Count());
	for (int i = 0; i < from.Count(); ++i)
		m_InternalInputs[i] = from[i];
}
