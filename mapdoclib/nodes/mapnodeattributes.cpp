// The node's tool-attribute table, its placement and flag setters, access to attributes by name, map-variable
// connections and the descriptions of attributes in game-data terms.
#include <mapdoclib/nodes/mapnode.h>
#include "mapdoclog.h"
#include "mapnodeattributetable.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_text.h>
#include <plinth0/strtools_parse.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace
{
template <typename T>
using NodeAttr_t = CConcreteToolAttrGetSet<T, CMapNode>;

// Shared by origin, angles, scales and uniformScale. FillAttributeDescription reads both keys back
// as m_bAffectsChildren and m_bAllowLinking. The lock, force-hidden and editor-only attributes set
// only allow_linking, and the last two attributes set neither, so those read as false.
void SetTransformMetadata(CBaseToolAttr* attribute)
{
	attribute->AppendMetadataValue("affects_children", true);
	attribute->AppendMetadataValue("allow_linking", true);
}

// The nine attribute objects, made once and kept until exit.
struct NodeAttributes_t
{
	NodeAttr_t<Vector> m_Origin{"origin", [](CMapNode* n) { return n->GetOriginValue(); },
		[](CMapNode* n, const Vector& v) { n->SetOriginValue(v); }};
	NodeAttr_t<QAngle> m_Angles{"angles", [](CMapNode* n) { return n->GetAnglesValue(); },
		[](CMapNode* n, const QAngle& v) { n->SetAnglesValue(v); }};
	NodeAttr_t<Vector> m_Scales{"scales", [](CMapNode* n) { return n->GetScalesValue(); },
		[](CMapNode* n, const Vector& v) { n->SetScalesValue(v); }};
	NodeAttr_t<float32> m_UniformScale{"uniformScale", [](CMapNode* n) { return n->GetUniformScale(); },
		[](CMapNode* n, float32 v) { n->SetUniformScale(v); }};
	NodeAttr_t<bool> m_TransformLocked{"transform locked", [](CMapNode* n) { return n->IsTransformLocked(); },
		[](CMapNode* n, bool v) { n->SetTransformLocked(v); }};
	NodeAttr_t<bool> m_ForceHidden{"force hidden", [](CMapNode* n) { return n->IsForceHidden(); },
		[](CMapNode* n, bool v) { n->SetForceHidden(v); }};
	NodeAttr_t<bool> m_EditorOnly{"editor only", [](CMapNode* n) { return n->IsEditorOnly(); },
		[](CMapNode* n, bool v) { n->SetEditorOnly(v); }};
	NodeAttr_t<CUtlString> m_CustomVisGroup{"customVisGroup", [](CMapNode* n) { return n->GetCustomVisGroupName(); },
		[](CMapNode* n, const char* v) { n->SetCustomVisGroupName(v); }};
	NodeAttr_t<int32> m_RandomSeed{"randomSeed", [](CMapNode* n) { return n->GetRandomSeed(); },
		[](CMapNode* n, int32 v) { n->SetRandomSeed(v); }};

	// Fills in what the initializers above leave open: labels, groups, metadata and the questions
	// asked of a node. The attribute objects are shared by all nodes, so whatever differs between
	// nodes has to come from the node a lambda receives and can't be stored here.
	NodeAttributes_t()
	{
		auto transformEditable = [](CMapNode* n) { return n->IsTransformEditable(); };
		auto hidesBase = [](CMapNode* n) { return n->HidesBaseNodeAttributes(); };

		m_Origin.m_DisplayName = "Origin";
		m_Origin.m_GroupName = "Transform";
		m_Origin.m_nSortPriority = 100;
		SetTransformMetadata(&m_Origin);
		m_Origin.m_pfnIsWritable = transformEditable;
		m_Origin.m_pfnIsSuppressed = [](CMapNode* n) { return n->IsOriginAttributeSuppressed(); };

		m_Angles.m_DisplayName = "Angles";
		m_Angles.m_GroupName = "Transform";
		SetTransformMetadata(&m_Angles);
		m_Angles.m_pfnIsWritable = transformEditable;
		m_Angles.m_pfnIsSuppressed = [](CMapNode* n) { return n->IsAnglesAttributeSuppressed(); };

		m_Scales.m_DisplayName = "Scale";
		m_Scales.m_GroupName = "Transform";
		SetTransformMetadata(&m_Scales);
		m_Scales.m_pfnIsWritable = transformEditable;
		m_Scales.m_pfnIsSuppressed = [](CMapNode* n) { return n->IsScalesAttributeSuppressed(); };

		// Carries the same label as m_Scales. Each asks the node its own suppression question,
		// which lets a node class present one number or three. It is a second view of the scales,
		// with no stored value of its own, and is marked as not serialized.
		m_UniformScale.m_DisplayName = "Scale";
		m_UniformScale.m_GroupName = "Transform";
		SetTransformMetadata(&m_UniformScale);
		m_UniformScale.AppendMetadataValue("serialization_disabled", true);
		m_UniformScale.m_pfnIsWritable = transformEditable;
		m_UniformScale.m_pfnIsSuppressed = [](CMapNode* n) { return n->IsUniformScaleAttributeSuppressed(); };

		m_TransformLocked.m_DisplayName = "Transform Locked";
		m_TransformLocked.m_GroupName = "Transform";
		// The attribute's own name has a space in it; this gives the spelling used for
		// serialization. The same split exists for "force hidden" and "editor only" below, so
		// changing either string affects a different reader.
		m_TransformLocked.AppendMetadataValue("serialization_name", "transformLocked");
		m_TransformLocked.AppendMetadataValue("allow_linking", true);
		m_TransformLocked.m_pfnIsSuppressed = hidesBase;

		m_ForceHidden.m_DisplayName = "Force Hidden";
		m_ForceHidden.m_GroupName = "Visibility";
		m_ForceHidden.m_nSortPriority = 90;
		m_ForceHidden.AppendMetadataValue("serialization_name", "force_hidden");
		m_ForceHidden.AppendMetadataValue("allow_linking", true);
		m_ForceHidden.m_pfnIsSuppressed = hidesBase;

		m_EditorOnly.m_DisplayName = "Editor Only";
		m_EditorOnly.m_GroupName = "Visibility";
		m_EditorOnly.AppendMetadataValue("serialization_name", "editorOnly");
		m_EditorOnly.AppendMetadataValue("allow_linking", true);
		m_EditorOnly.m_pfnIsSuppressed = [](CMapNode* n) { return n->IsEditorOnlyAttributeSuppressed(); };

		m_CustomVisGroup.m_DisplayName = "Custom Vis Group";
		m_CustomVisGroup.m_GroupName = "Visibility";
		m_CustomVisGroup.AppendMetadataValue("editor", "DravikCustomVisGroupPicker");

		m_RandomSeed.m_DisplayName = "Random Seed";
		m_RandomSeed.m_Description =
			"A seed value for randomly generated content associated with this object, such as detail props.";
		// Each node draws its seed with RandomInt at construction, so there is no one default
		// value to compare a seed with.
		m_RandomSeed.m_bHiddenByDefault = true;
		m_RandomSeed.m_bIgnoreDefault = true;
	}

	IBaseToolAttr* const* All() const
	{
		static IBaseToolAttr* const* s_pList = nullptr;
		return s_pList;
	}
};

NodeAttributes_t& GetNodeAttributes()
{
	// Built on the first call and never rebuilt, so the address of an attribute stays the same for
	// the whole run. The static pointer list of the table, the per-class name indexes and the
	// comparison in IsNodeRandomSeedAttribute all depend on that.
	static NodeAttributes_t s_Attributes;
	return s_Attributes;
}

// FNV-1a of the name with A-Z lowered, finished with one more mix.
uint32 AttributeNameHash(const char* name)
{
	// The lowering has to agree with the case-blind Z_stricmp_fast used on lookup: without it a
	// name in another case would land under another hash and never be compared. Both "a" and "A"
	// give 0xE40C292C after the loop and 0xB654304C after the last mix.
	uint32 hash = 0x811C9DC5u;
	for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
	{
		unsigned char c = *p;
		if (c >= 'A' && c <= 'Z')
			c = static_cast<unsigned char>(c - 'A' + 'a');
		hash = (hash ^ c) * 16777619u;
	}
	return (hash ^ (hash << 17)) + (hash >> 21);
}

// The entry of the name among those filed under its hash (names sharing a hash are told apart by their text), or -1.
int FindNamedAttributeEntry(const CUtlHashMap<uint32, IBaseToolAttr*>& index, uint32 hash, const char* name)
{
	// The hash is compared first, so the text comparison runs only for entries that share it. The
	// result is a position in the table, to be passed to Element, and not a hash or a list index.
	return index.Table().Find(index.HashKey(hash), [&](const CUtlHashMapEntry_t<uint32, IBaseToolAttr*>& entry) {
		return entry.m_key == hash && Z_stricmp_fast(entry.m_value->GetName(), name) == 0;
	});
}

bool IsTextVariableType(int32 type)
{
	// Decides what the untyped pointer handed to a descriptor's getter and setter points at: a
	// CUtlString for these types, a plain number, bool, Color or float array for the ones
	// FormatKeyValue and SetKeyValueFromString switch on. Moving a type in or out of this list
	// means changing the callbacks of every descriptor of that type too.
	switch (type)
	{
	case 1: case 2: case 3: case 5: case 7: case 38: case 45: case 31: case 32: case 69: case 70: return true;
	default: return false;
	}
}

void CopyChoiceText(char (&dest)[32], const char* text)
{
	// Bounded copy: a text of 32 or more characters is cut, never run past the field.
	_Z_strncpy(dest, text ? text : "", int(sizeof(dest)));
}
} // namespace

bool IsNodeRandomSeedAttribute(const IBaseToolAttr* attribute)
{
	// Compares addresses, not names, so another attribute that happens to be called "randomSeed"
	// does not match. Null gives false.
	return attribute && attribute == &GetNodeAttributes().m_RandomSeed;
}

// The table --------------------------------------------------------------------------------------------------------------

void CMapNode::GetAttributeTable_CMapNode(CUtlVector<IBaseToolAttr*>* out)
{
	// Every hook of every node asks for the table: the list is made once and appended as one block of pointers (an
	// element-wise insert cost as much again).
	static NodeAttributes_t& a = GetNodeAttributes();
	// Kept by hand next to the members of NodeAttributes_t: a new attribute has to be added in
	// both places or no table will show it. The order here is the order in which callers receive
	// the attributes.
	static IBaseToolAttr* const s_List[] = {&a.m_Origin, &a.m_Angles, &a.m_Scales, &a.m_UniformScale,
		&a.m_TransformLocked, &a.m_ForceHidden, &a.m_EditorOnly, &a.m_CustomVisGroup, &a.m_RandomSeed};
	// Appends behind whatever the caller already has in the list. The new slots hold garbage until
	// the copy on the next line, so nothing may read the list in between. Copying bytes is right
	// because the elements are plain pointers.
	const int first = out->AddMultipleToTailUninitialized(static_cast<int>(std::size(s_List)));
	std::memcpy(out->Base() + first, s_List, sizeof(s_List));
}

void CMapNode::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	GetAttributeTable_CMapNode(out);
}

IToolAttr_Table* CMapNode::GetClassToolAttrTable()
{
	return static_cast<IToolAttr_Table*>(this);
}

HToolAttrTableInstance CMapNode::GetToolAttrTableInstance()
{
	// The casts are needed because each base of the node may sit at a different address within it;
	// m_pObject keeps the address of the CMapNode itself. The type name is the fixed "CMapNode",
	// whatever class the node really has.
	HToolAttrTableInstance instance;
	instance.m_pNotifyRoot = static_cast<IToolAttrNotifyRoot*>(this);
	instance.m_pszTypeName = "CMapNode";
	// Asked for by every hook of every node: the token of the fixed name is hashed once.
	static const auto s_TypeToken = ToolAttrTypeToken("CMapNode");
	instance.m_nTypeToken = s_TypeToken;
	instance.m_pObject = this;
	instance.m_pTable = static_cast<IToolAttr_Table*>(this);
	return instance;
}

void CMapNode::GetToolAttributes(const HToolAttrTableInstance& /*instance*/, CUtlVector<IBaseToolAttr*>* out)
{
	// Class attributes come first, then those of this one node. FindToolAttribute searches in the
	// same order, so where both have an attribute of one name, the class's is the one found by
	// name.
	GetAttributeTable(out);
	GetDynamicAttributes(out);
}

void CMapNode::GetEmbeddedPropertyKeys(const HToolAttrTableInstance&, CUtlString* helpContext, CUtlString* helpId)
{
	*helpContext = TOOLATTR_EMBEDDED_PROPERTIES_KEY;
	char buffer[256];
	// A node of class CMapTerrain gets "EmbeddedNode.CMapTerrain". A longer result is cut at 255
	// characters and still terminated.
	std::snprintf(buffer, sizeof(buffer), "%s.%s", "EmbeddedNode", GetMapClassName());
	*helpId = buffer;
}

// Setters ----------------------------------------------------------------------------------------------------------------

namespace
{
template <typename T>
bool IsFinitePlacement(const T& value)
{
	return std::isfinite(value[0]) && std::isfinite(value[1]) && std::isfinite(value[2]);
}

// A stored placement component that is no finite number would reach every child, box and build of the node: while
// loading it reads as the neutral value of its kind (0 for origin and angles, 1 for a scale), and the load names the
// node and the value.
template <typename T>
T FiniteLoadedPlacement(const CMapNode* node, const char* attribute, const T& value, float neutral)
{
	if (IsFinitePlacement(value))
		return value;
	// Only the bad components are replaced: scales of (2, nan, 3) with a neutral of 1 load as (2,
	// 1, 3). The warning prints the values before and after, so the original stays readable in the
	// log.
	T finite = value;
	for (int k = 0; k < 3; ++k)
	{
		if (!std::isfinite(finite[k]))
			finite[k] = neutral;
	}
	Log_Warning(GetMapDocLogChannel(), "Node \"%s\" (%s): \"%s\" %g %g %g is no finite number; it reads as %g %g %g\n",
		node->GetName(), node->GetMapClassName(), attribute, double(value[0]), double(value[1]), double(value[2]),
		double(finite[0]), double(finite[1]), double(finite[2]));
	return finite;
}
} // namespace

void CMapNode::SetOriginValue(const Vector& v)
{
	// This comes before the lock test on purpose of order: a locked node read from a file must
	// still receive its stored placement, whichever of the two values is read first. Storing
	// directly also skips the helper pass and the PostUpdate that SetOrigin makes, and no event is
	// sent.
	if (m_nLoadPhase == 1)
	{
		StorePointOrigin(FiniteLoadedPlacement(this, "origin", v, 0.0f));
		return;
	}
	// A locked node ignores the write silently; the caller gets no result to check.
	// CMapNode::SetOrigin and DoTransform have no such test of their own, so the lock covers
	// writes that come through the attribute setters.
	if (m_bTransformLocked)
		return;
	SetOrigin(v);
	DispatchNodeEvent(EventPropertyEditorCoreAttributeChange_t{});
}

void CMapNode::SetAnglesValue(const QAngle& a)
{
	// Same order as for the origin: a load stores the angles past the lock and without updates,
	// and only a later edit is subject to the lock and reaches helpers and dependents through
	// SetAngles.
	if (m_nLoadPhase == 1)
	{
		StorePointAngles(FiniteLoadedPlacement(this, "angles", a, 0.0f));
		return;
	}
	if (m_bTransformLocked)
		return;
	SetAngles(a);
	DispatchNodeEvent(EventPropertyEditorCoreAttributeChange_t{});
}

void CMapNode::SetScalesValue(const Vector& v)
{
	// A load stores the scales past the lock, as with origin and angles, but the neutral value is
	// 1, since a scale of 0 would flatten the node.
	if (m_nLoadPhase == 1)
	{
		// A terrain's scales are its size: it keeps a stored one as it is and names a size that is no number itself.
		if (IsFinitePlacement(v) || IsKindOfMapClass("CMapTerrain"))
			StorePointScales(v);
		else
			StorePointScales(FiniteLoadedPlacement(this, "scales", v, 1.0f));
		return;
	}
	if (m_bTransformLocked)
		return;
	SetScales(v);
	DispatchNodeEvent(EventPropertyEditorCoreAttributeChange_t{});
}

void CMapNode::SetUniformScale(float v)
{
	if (m_bTransformLocked)
		return;
	// One number is spread over all three axes: 2 becomes (2, 2, 2), and any earlier difference
	// between the axes is lost. The work then goes through SetScales, so helpers, bounds and
	// dependents are handled as for an edit of the three scales.
	SetScales(Vector(v, v, v));
	DispatchNodeEvent(EventPropertyEditorCoreAttributeChange_t{});
}

void CMapNode::SetTransformLocked(bool locked)
{
	if (locked == m_bTransformLocked)
		return;
	// The flag is written before either event goes out, so a handler that asks the node sees the
	// new state. One event concerns the attribute list, whose writable state may have changed, the
	// other what transforms the node now takes.
	m_bTransformLocked = locked;
	CMapNode* self = this;
	EventMapNodeAttributeListChanged_t listChanged;
	// The event points at a local variable, so its node list is valid only until this call
	// returns. A handler that wants to keep the nodes has to copy the pointers out.
	listChanged.m_pNodes = &self;
	listChanged.m_nCount = 1;
	DispatchNodeEvent(listChanged);
	EventMapNodeTransformCapabilitiesChanged_t capabilities;
	capabilities.m_pNode = this;
	DispatchNodeEvent(capabilities);
}

void CMapNode::SetForceHidden(bool hidden)
{
	if (hidden == m_bForceHidden)
		return;
	// PassesVisibilityFilter rejects the node on this flag whatever the filter bits are. The
	// document then refreshes the node and what is below it; for a node outside any document only
	// the flag changes.
	m_bForceHidden = hidden;
	if (CMapDoc* doc = GetMapDoc())
		doc->RefreshNodeStateRecursive(this);
}

void CMapNode::SetEditorOnly(bool editorOnly)
{
	if (editorOnly == m_bEditorOnly)
		return;
	CMapDoc* doc = GetMapDoc();
	// The document is told about the node's box on whichever side of the flag change the node does
	// not count as editor-only. When the flag goes on, that is here, while IsEditorOnly still
	// gives the old answer; when it goes off, it is the call at the end. Moving the write of
	// m_bEditorOnly above this would lose the first case.
	if (doc && !IsEditorOnly() && !doc->IsBoundsIndexSuspended())
		doc->UpdateNodeBounds(this, m_WorldBounds, m_WorldBounds, true);
	m_bEditorOnly = editorOnly;
	if (!doc)
		return;
	doc->AddNodeToNotifyList(this);
	if (!IsEditorOnly() && !doc->IsBoundsIndexSuspended())
		doc->UpdateNodeBounds(this, m_WorldBounds, m_WorldBounds, true);
}

void CMapNode::SetCustomVisGroupName(const char* name)
{
	if (!name)
		name = "";
	// Setting the name the node already has does nothing, and null counts as the empty name, so
	// clearing an unset name costs no update of the groups.
	if (std::strcmp(name, GetCustomVisGroupName()) == 0)
		return;
	m_CustomVisGroupName = name;
	CMapDoc* doc = GetMapDoc();
	// During a bulk update the name is stored but the groups are not worked out for this node,
	// which leaves that to whoever runs the bulk update.
	if (doc && !doc->IsBulkUpdating())
		doc->UpdateAutoVisGroupsForNode(this);
}

void CMapNode::SetRandomSeed(int32 seed)
{
	if (seed == m_nRandomSeed)
		return;
	m_nRandomSeed = seed;
	// Content scattered over the node is generated from the seed, so the document has to hear of a
	// new one. No bounds or render update is made here because the node's own shape does not
	// depend on it.
	if (CMapDoc* doc = GetMapDoc())
		doc->NotifyDetailPropsOfNode(this);
}

// Attributes by name ------------------------------------------------------------------------------------------------------

const CUtlHashMap<uint32, IBaseToolAttr*>* CMapNode::GetAttributeNameIndex()
{
	// One index per class, filled on its first lookup and never refilled.
	static std::mutex s_Mutex;
	static std::map<std::string, std::unique_ptr<CUtlHashMap<uint32, IBaseToolAttr*>>> s_Indexes;
	// Covers both the map of classes and the filling of a new index. The mutex is not recursive,
	// so a GetAttributeTable that looked up an attribute by name while it is being called below
	// would lock itself out. The returned pointer stays good after the unlock, since an index is
	// never replaced.
	std::lock_guard<std::mutex> lock(s_Mutex);
	std::unique_ptr<CUtlHashMap<uint32, IBaseToolAttr*>>& index = s_Indexes[GetMapClassName()];
	if (!index)
	{
		// The first node of a class fills the index for all nodes of that class, so
		// GetAttributeTable must give the same list for each of them. Attributes that belong to a
		// single node go through GetDynamicAttributes, which is not asked here.
		CUtlVector<IBaseToolAttr*> attributes;
		GetAttributeTable(&attributes);
		// Multiplies before dividing, because 4 / 3 alone would be 1 in whole numbers. The nine
		// base attributes give 9 * 4 / 3 + 1 = 13, leaving some slots free.
		index = std::make_unique<CUtlHashMap<uint32, IBaseToolAttr*>>(attributes.Count() * 4 / 3 + 1);
		for (IBaseToolAttr* attribute : attributes)
		{
			// Two names can share a hash: every name gets its own entry under that hash (chained in the table),
			// and only a repeat of a name already entered keeps the first attribute of that name.
			const char* name = attribute->GetName();
			const uint32 hash = AttributeNameHash(name);
			if (FindNamedAttributeEntry(*index, hash, name) < 0)
				index->Table().InsertNew(index->HashKey(hash), CUtlHashMapEntry_t<uint32, IBaseToolAttr*>{hash, attribute});
		}
	}
	return index.get();
}

IBaseToolAttr* CMapNode::FindClassAttribute(const char* name)
{
	if (!name || !*name)
		return nullptr;
	const CUtlHashMap<uint32, IBaseToolAttr*>* index = GetAttributeNameIndex();
	const int found = FindNamedAttributeEntry(*index, AttributeNameHash(name), name);
	return found >= 0 ? index->Element(found) : nullptr;
}

IBaseToolAttr* CMapNode::FindToolAttribute(const char* name)
{
	if (IBaseToolAttr* attribute = FindClassAttribute(name))
		return attribute;
	return FindDynamicAttribute(name);
}

bool CMapNode::ResolveAttributeForName(const char* name, IBaseToolAttr** attribute,
	const MapNodePropertyDescriptor_t** descriptor)
{
	*attribute = FindToolAttribute(name);
	*descriptor = nullptr;
	if (*attribute)
		return true;
	// Reached only when neither the class nor the node has a tool attribute of that name. On
	// success exactly one of the two outputs is set, and on failure both are null. The callers
	// rely on this: they test the attribute and otherwise use the descriptor without a check. A
	// null name ends the loop at once.
	for (const MapNodeExtraAttributeList_t* list = GetExtraAttributeList(); list && name; list = list->m_pNext)
	{
		for (int i = 0; i < list->m_nCount; ++i)
		{
			if (Z_stricmp_fast(list->m_pDescriptors[i].m_pszName, name) == 0)
			{
				*descriptor = &list->m_pDescriptors[i];
				return true;
			}
		}
	}
	return false;
}

bool CMapNode::HasAttribute(const char* name)
{
	IBaseToolAttr* attribute;
	const MapNodePropertyDescriptor_t* descriptor;
	return ResolveAttributeForName(name, &attribute, &descriptor);
}

void CMapNode::CollectAttributeNames(CUtlVector<CUtlString>* out)
{
	CUtlVector<IBaseToolAttr*> attributes;
	GetAttributeTable(&attributes);
	GetDynamicAttributes(&attributes);
	for (IBaseToolAttr* attribute : attributes)
		out->AddToTail(CUtlString(attribute->GetName()));
}

void CMapNode::GetAttributeNames(uint32 flags, CUtlVector<CUtlString>* out, CMapDoc* /*doc*/)
{
	CUtlVector<CUtlString> names;
	if (!(flags & 1))
		CollectAttributeNames(&names);
	// The lists are gathered first because the chain can only be followed forwards, while the
	// names are wanted from its far end. A chain A, B, C is written out as C, B, A, with the order
	// inside each list kept. Flag 1 leaves out the tool attributes but not these.
	CUtlVector<const MapNodeExtraAttributeList_t*> lists;
	for (const MapNodeExtraAttributeList_t* list = GetExtraAttributeList(); list; list = list->m_pNext)
		lists.AddToTail(list);
	int total = names.Count();
	for (const MapNodeExtraAttributeList_t* list : lists)
		total += list->m_nCount;
	out->EnsureCapacityExact(out->Count() + total);
	for (CUtlString& name : names)
		out->AddToTail(name);
	for (int l = lists.Count() - 1; l >= 0; --l)
	{
		for (int i = 0; i < lists[l]->m_nCount; ++i)
			out->AddToTail(CUtlString(lists[l]->m_pDescriptors[i].m_pszName));
	}
}

bool CMapNode::SetAttributeValueFromString(const char* name, const char* text)
{
	IBaseToolAttr* attribute;
	const MapNodePropertyDescriptor_t* descriptor;
	if (!ResolveAttributeForName(name, &attribute, &descriptor))
		return false;
	if (attribute)
	{
		IToolAttr_Value* value = attribute->AsValue();
		if (!value)
			return false;
		// For a tool attribute, true means that the attribute was found and takes values, not that
		// the text was accepted: the call's outcome isn't looked at. Change events are left to the
		// attribute's own setter.
		value->SetValueFromString(GetToolAttrTableInstance(), text ? text : "", 0);
		return true;
	}
	// The value is formatted before and after the write, and the event goes out only if the two
	// texts differ. Writing "5" over a 5, or a text that does not parse and so stores the old
	// value again, succeeds without an event.
	CUtlString before;
	FormatKeyValue(this, *descriptor, &before);
	if (!SetKeyValueFromString(this, *descriptor, text ? text : ""))
		return false;
	CUtlString after;
	FormatKeyValue(this, *descriptor, &after);
	if (std::strcmp(before.Get() ? before.Get() : "", after.Get() ? after.Get() : "") != 0)
		NotifyAttributeValueChanged(this, descriptor->m_pszName);
	return true;
}

bool CMapNode::ResetAttributeToDefault(const char* name)
{
	MapNodeAttributeDescription_t info;
	if (!GetAttributeEditorInfo(name, &info))
		return false;
	SetAttributeValueFromString(name, info.m_DefaultText.Get() ? info.m_DefaultText.Get() : "");
	return true;
}

bool CMapNode::GetAttributeValueAsString(const char* name, CUtlString* out)
{
	*out = "";
	IBaseToolAttr* attribute;
	const MapNodePropertyDescriptor_t* descriptor;
	if (!ResolveAttributeForName(name, &attribute, &descriptor))
		return false;
	if (attribute)
	{
		IToolAttr_Value* value = attribute->AsValue();
		if (!value)
			return false;
		value->GetValueAsString(GetToolAttrTableInstance(), out);
		return true;
	}
	return FormatKeyValue(this, *descriptor, out);
}

bool CMapNode::GetAttributeInfo(const char* name, MapNodeAttributeDescription_t* out)
{
	if (out)
	{
		out->m_nVariableType = -1;
		out->m_ValueList.RemoveAll();
		out->m_EditorParam = "";
	}
	IBaseToolAttr* attribute;
	const MapNodePropertyDescriptor_t* descriptor;
	if (!ResolveAttributeForName(name, &attribute, &descriptor))
		return false;
	if (attribute)
	{
		// The caller may pass null just to learn whether the attribute has a type; the local then
		// takes the result. For a tool attribute false can also mean that it exists but has no
		// type in these terms, which differs from HasAttribute.
		MapNodeAttributeDescription_t local;
		return GetAttributeVariableType(attribute, out ? out : &local);
	}
	if (out)
	{
		out->m_nVariableType = descriptor->m_EditorInfo.m_nVariableType;
		out->m_ValueList = descriptor->m_EditorInfo.m_ValueList;
		out->m_EditorParam = descriptor->m_EditorInfo.m_EditorParam;
	}
	return true;
}

bool CMapNode::GetAttributeEditorInfo(const char* name, MapNodeAttributeDescription_t* out)
{
	IBaseToolAttr* attribute;
	const MapNodePropertyDescriptor_t* descriptor;
	if (!ResolveAttributeForName(name, &attribute, &descriptor))
		return false;
	if (attribute)
	{
		FillAttributeDescription(this, attribute, out);
		return true;
	}
	const MapNodeAttributeDescription_t& info = descriptor->m_EditorInfo;
	out->m_nVariableType = info.m_nVariableType;
	out->m_ValueList = info.m_ValueList;
	out->m_EditorParam = info.m_EditorParam;
	out->m_DisplayName = info.m_DisplayName;
	out->m_Group = info.m_Group;
	out->m_HelpContextName = info.m_HelpContextName;
	out->m_HelpId = info.m_HelpId;
	out->m_nEditorKind = info.m_nEditorKind;
	out->m_bReadOnly = info.m_bReadOnly;
	out->m_bImportant = info.m_bImportant;
	CUtlString current;
	FormatKeyValue(this, *descriptor, &current);
	const char* defaultText = descriptor->m_pszDefault ? descriptor->m_pszDefault : "";
	// Compares texts, not numbers, so a descriptor's default has to be spelled the way
	// FormatKeyValue prints it: a float of 1 prints as "1" and would not match a default of "1.0".
	// Case is ignored.
	out->m_bIsDefault = Z_stricmp_fast(current.Get() ? current.Get() : "", defaultText) == 0;
	out->m_DefaultText = defaultText;
	const char* variable = GetVariableNameForKey(descriptor->m_pszName);
	out->m_ConnectedVariable = variable ? variable : "";
	return true;
}

bool CMapNode::GetAttributeChoices(const char* name, CUtlVector<MapNodeAttributeChoice_t>* out)
{
	IBaseToolAttr* attribute;
	const MapNodePropertyDescriptor_t* descriptor;
	if (!ResolveAttributeForName(name, &attribute, &descriptor))
		return false;
	if (attribute)
	{
		IToolAttr_Value* value = attribute->AsValue();
		if (!value)
			return false;
		CUtlVector<ToolAttrGenericChoice_t> choices;
		const bool any = value->GetGenericChoices(nullptr, GetToolAttrTableInstance(), &choices);
		for (const ToolAttrGenericChoice_t& choice : choices)
		{
			MapNodeAttributeChoice_t& entry = out->Element(out->AddToTail());
			CopyChoiceText(entry.m_szValue, choice.m_sValue.Get());
			CopyChoiceText(entry.m_szLabel, choice.m_sLabel.Get());
		}
		return any;
	}
	// A callback takes the place of the fixed list; the two are never merged. In every branch the
	// choices are appended, so the caller passes an empty list if it wants only these.
	if (descriptor->m_pfnGetChoices)
		return descriptor->m_pfnGetChoices(this, out);
	for (const MapNodeAttributeChoice_t& fixed : descriptor->m_FixedChoices)
	{
		// An empty value marks the end of the used entries in the fixed array, so a choice with an
		// empty value can't be offered this way and would hide those after it.
		if (!fixed.m_szValue[0])
			break;
		MapNodeAttributeChoice_t& entry = out->Element(out->AddToTail());
		// The stored fields may fill all 32 characters without an end: copy at most 31 and terminate.
		std::memcpy(entry.m_szValue, fixed.m_szValue, sizeof(entry.m_szValue) - 1);
		entry.m_szValue[sizeof(entry.m_szValue) - 1] = '\0';
		std::memcpy(entry.m_szLabel, fixed.m_szLabel, sizeof(entry.m_szLabel) - 1);
		entry.m_szLabel[sizeof(entry.m_szLabel) - 1] = '\0';
	}
	return true;
}

void CMapNode::AddHelpers(CBaseHelper** helpers, int32 count, CMapDoc* doc)
{
	if (!helpers || count <= 0)
		return;
	// Names and values are read once for all the new helpers and stay parallel: a value that can't
	// be read is still added, as an empty text, because leaving it out would shift every later
	// value to the wrong name.
	CUtlVector<CUtlString> names;
	GetAttributeNames(2, &names, doc);
	CUtlVector<CUtlString> values;
	for (const CUtlString& name : names)
	{
		CUtlString value;
		GetAttributeValueAsString(name.Get(), &value);
		values.AddToTail(value);
	}
	// Helpers already on the node are not set up a second time; the loop below starts at the first
	// new one. The node takes ownership of the helpers and deletes them on its destruction, while
	// the array stays the caller's. Null entries are not allowed, as each is used without a check.
	const int first = m_Helpers.Count();
	for (int i = 0; i < count; ++i)
		m_Helpers.AddToTail(helpers[i]);
	CMapWorld* world = GetWorldIncludingSelf();
	for (int i = first; i < m_Helpers.Count(); ++i)
	{
		CBaseHelper* helper = m_Helpers[i];
		// The owner is set first, then world and document, so a helper can reach all three by the
		// time placement and key values arrive. Visibility comes last, when the helper has
		// received its full state.
		helper->SetOwner(this);
		helper->OnAddedToWorld(world);
		helper->OnAddedToDocument(doc);
		helper->SetOrigin(GetOrigin());
		helper->SetAngles(GetAngles());
		helper->SetScales(GetScales());
		for (int k = 0; k < names.Count(); ++k)
			helper->OnKeyValueChanged(names[k].Get(), values[k].Get() ? values[k].Get() : "");
		helper->UpdateVisibility();
	}
	MarkBoundsDirty(false);
}

// Map-variable connections -------------------------------------------------------------------------------------------------

bool CMapNode::ConnectAttributeToVariable(const char* key, const char* variableName)
{
	if (!key || !HasAttribute(key))
		return false;
	// A null variable name is stored as the empty name, so the key still counts as connected. The
	// event further down carries the pointer as it was passed, null included.
	CUtlSymbolLarge variable = g_pDataModel->GetSymbol(variableName ? variableName : "");
	bool replaced = false;
	CDmAttribute* keysAttribute = CDmElement::FindAttribute("variableTargetKeys");
	CDmAttribute* namesAttribute = CDmElement::FindAttribute("variableNames");
	// Entry i pairs key i with name i. A damaged file can store lists of two lengths, whose tail has no partner and
	// is no connection to any lookup; an entry appended behind it would pair with that tail instead of its own, so
	// the tail goes first.
	const int paired = std::min(m_VariableTargetKeys.Count(), m_VariableNames.Count());
	// With 3 keys and 2 names, paired is 2 and one key is dropped. The shorter list already has
	// the paired length, so only the longer one is cut, and the indexes below paired stay right
	// for the search that follows.
	if (m_VariableTargetKeys.Count() != m_VariableNames.Count())
	{
		const char* file = g_pDataModel->GetFileName(GetFileId());
		Log_Warning(GetMapDocLogChannel(),
			"Node '%s'%s%s%s stores %d variable keys but %d variable names; the %d without a partner are dropped.\n",
			GetName(), file ? " of '" : "", file ? file : "", file ? "'" : "", m_VariableTargetKeys.Count(),
			m_VariableNames.Count(), std::max(m_VariableTargetKeys.Count(), m_VariableNames.Count()) - paired);
		CDmArrayAttributeOp<CUtlSymbolLarge> keys(keysAttribute);
		if (keys.Count() > paired)
			keys.RemoveMultiple(paired, keys.Count() - paired);
		CDmArrayAttributeOp<CUtlSymbolLarge> names(namesAttribute);
		if (names.Count() > paired)
			names.RemoveMultiple(paired, names.Count() - paired);
	}
	for (int i = 0; i < paired; ++i)
	{
		const char* existing = m_VariableTargetKeys[i].String();
		// A key has at most one connection made here: a second call for it replaces the name at
		// the same index and keeps the key's old spelling. Several keys may share one variable.
		if (existing && Z_stricmp_fast(existing, key) == 0)
		{
			CDmArrayAttributeOp<CUtlSymbolLarge>(namesAttribute).Set(i, variable);
			replaced = true;
			break;
		}
	}
	if (!replaced)
	{
		// Both lists grow by one at the end, so key and name meet at the same index. Adding to one
		// without the other would break the pairing that every lookup depends on.
		CDmArrayAttributeOp<CUtlSymbolLarge> keys(keysAttribute);
		keys.InsertBefore(keys.Count(), g_pDataModel->GetSymbol(key));
		CDmArrayAttributeOp<CUtlSymbolLarge> names(namesAttribute);
		names.InsertBefore(names.Count(), variable);
	}
	// The document's map-variable set comes with the instances; without it no value is pulled in here.
	EventMapVariableConnectionChanged_t event;
	event.m_bReplaced = replaced;
	event.m_pszVariableName = variableName;
	event.m_pszKey = key;
	event.m_pNode = this;
	DispatchNodeEvent(event);
	return true;
}

const char* CMapNode::GetVariableNameForKey(const char* key) const
{
	if (!key)
		return nullptr;
	// Stops at the end of the shorter list, so an entry without a partner is never reported. Null
	// means that the key has no connection, while an empty text means it is connected to a
	// variable without a name; IsVariableConnected depends on the same distinction in
	// GetKeyForVariable.
	for (int i = 0; i < m_VariableTargetKeys.Count() && i < m_VariableNames.Count(); ++i)
	{
		const char* existing = m_VariableTargetKeys[i].String();
		if (Z_stricmp_fast(existing ? existing : "", key) == 0)
			return m_VariableNames[i].String() ? m_VariableNames[i].String() : "";
	}
	return nullptr;
}

const char* CMapNode::GetKeyForVariable(const char* variableName) const
{
	if (!variableName)
		return nullptr;
	// Several keys can follow one variable; this gives the one with the lowest index.
	// RemoveConnectionsToVariable, by contrast, goes through all of them.
	for (int i = 0; i < m_VariableTargetKeys.Count() && i < m_VariableNames.Count(); ++i)
	{
		const char* existing = m_VariableNames[i].String();
		if (Z_stricmp_fast(existing ? existing : "", variableName) == 0)
			return m_VariableTargetKeys[i].String() ? m_VariableTargetKeys[i].String() : "";
	}
	return nullptr;
}

bool CMapNode::IsVariableConnected(const char* variableName) const
{
	return GetKeyForVariable(variableName) != nullptr;
}

void CMapNode::ClearVariableConnections()
{
	CDmArrayAttributeOp<CUtlSymbolLarge>(CDmElement::FindAttribute("variableTargetKeys")).RemoveAll();
	CDmArrayAttributeOp<CUtlSymbolLarge>(CDmElement::FindAttribute("variableNames")).RemoveAll();
}

void CMapNode::RemoveConnectionsToVariable(const char* variableName)
{
	if (!variableName)
		return;
	CDmArrayAttributeOp<CUtlSymbolLarge> keys(CDmElement::FindAttribute("variableTargetKeys"));
	CDmArrayAttributeOp<CUtlSymbolLarge> names(CDmElement::FindAttribute("variableNames"));
	bool recorded = false;
	// Runs from the end so that a removal shifts only entries already looked at. Both lists lose
	// the same index, which keeps the remaining pairs together; a name beyond the last key has no
	// key to remove.
	for (int i = m_VariableNames.Count() - 1; i >= 0; --i)
	{
		const char* existing = m_VariableNames[i].String();
		if (Z_stricmp_fast(existing ? existing : "", variableName) != 0)
			continue;
		// The node's state before the first removal, so an undo brings every connection back.
		if (!recorded)
		{
			GetActiveHistory()->MarkModified(this, 0);
			recorded = true;
		}
		names.Remove(i);
		if (i < m_VariableTargetKeys.Count())
			keys.Remove(i);
	}
}

// Descriptions in game-data terms --------------------------------------------------------------------------------------------

bool CMapNode::GetAttributeVariableType(IBaseToolAttr* attribute, MapNodeAttributeDescription_t* out)
{
	int32 type = -1;
	// Three sources are asked in turn and a later one overrides an earlier: the kind of value, the
	// kind of editor, then the metadata. A string starts as 5 and becomes 7 with editor kind 2. If
	// none of them knows a type it stays -1 and the method returns false.
	switch (attribute->GetValueKind())
	{
	case TOOLATTR_VALUE_BOOL: type = 29; break;
	case TOOLATTR_VALUE_INT: type = 4; break;
	case TOOLATTR_VALUE_UINT64: type = 4; break;
	case TOOLATTR_VALUE_FLOAT: type = 16; break;
	case TOOLATTR_VALUE_VECTOR: type = 13; break;
	case TOOLATTR_VALUE_VECTOR2: type = 74; break;
	case TOOLATTR_VALUE_VECTOR4: type = 75; break;
	case TOOLATTR_VALUE_ANGLES: type = 0; break;
	case TOOLATTR_VALUE_COLOR: type = 10; break;
	case TOOLATTR_VALUE_COLOR_ALPHA: type = 11; break;
	case TOOLATTR_VALUE_STRING: type = 5; break;
	case TOOLATTR_VALUE_FLAGS: type = 70; break;
	default: break;
	}
	switch (attribute->GetEditorKind())
	{
	case 2: type = 7; break;
	case 3: type = 69; break;
	case 5: type = 45; break;
	case 6: type = 12; break;
	case 7: type = 50; break;
	case 8: type = 31; break;
	default: break;
	}
	KeyValues3* metadata = const_cast<KeyValues3*>(attribute->GetMetadata());
	if (KeyValues3* fgdType = metadata->FindMemberNoHint("fgd_type"))
	{
		// A negative number is ignored and leaves the type found so far; anything from 83 up
		// becomes 83, so 120 gives 83 and 40 stays 40.
		const int64 value = fgdType->GetInt(-1);
		if (value >= 0)
			type = value >= 83 ? 83 : int32(value);
	}
	out->m_nVariableType = type;
	out->m_ValueList.RemoveAll();
	out->m_EditorParam = attribute->GetEditorParam();
	return type != -1;
}

void CMapNode::FillAttributeDescription(CMapNode* node, IBaseToolAttr* attribute, MapNodeAttributeDescription_t* out)
{
	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	GetAttributeVariableType(attribute, out);
	attribute->GetDisplayName(instance, &out->m_DisplayName);
	out->m_Group = attribute->GetGroupName();
	out->m_HelpContextName = attribute->GetHelpContextName();
	out->m_HelpId = attribute->GetHelpId();
	KeyValues3* metadata = const_cast<KeyValues3*>(attribute->GetMetadata());
	out->m_bAllowLinking = metadata->GetMemberBool("allow_linking", false);
	out->m_bAffectsChildren = metadata->GetMemberBool("affects_children", false);
	out->m_bImportant = attribute->IsImportant();
	bool known = false;
	out->m_bIsDefault = attribute->IsDefaultValue(instance, &known);
	out->m_bIsDefault2 = attribute->IsDefaultValue(instance, &known);
	out->m_bReadOnly = !attribute->IsWritable(instance);
	const int32 editorKind = attribute->GetEditorKind();
	if (editorKind == TOOLATTR_EDITOR_RANGE)
	{
		if (IToolAttr_Value* value = attribute->AsValue())
		{
			if (attribute->GetValueKind() == TOOLATTR_VALUE_INT)
			{
				if (const ToolAttrRange_t<int32>* range = value->GetIntRange())
				{
					out->m_nRangeMin = range->m_Min;
					out->m_nRangeMax = range->m_Max;
					out->m_bRangeFlag = range->m_bFlag;
				}
			}
			else if (const ToolAttrRange_t<float32>* range = value->GetFloatRange())
			{
				// The range fields are whole numbers, so a float range is stored as its bits and
				// not converted: a minimum of 0.5 arrives as 1056964608. A reader has to know the
				// attribute's value kind and copy the bits back for a float.
				std::memcpy(&out->m_nRangeMin, &range->m_Min, sizeof(int32));
				std::memcpy(&out->m_nRangeMax, &range->m_Max, sizeof(int32));
				out->m_bRangeFlag = range->m_bFlag;
			}
		}
	}
	else if (editorKind == 2 || editorKind == 3)
		out->m_nEditorKind = editorKind;
	const char* variable = node->GetVariableNameForKey(attribute->GetName());
	out->m_ConnectedVariable = variable ? variable : "";
}

void CMapNode::NotifyAttributeValueChanged(CMapNode* node, const char* name)
{
	// A node outside any document sends nothing. The event again holds the address of a local,
	// valid only while the dispatch runs.
	if (!node->GetMapDoc())
		return;
	// The document's attribute-change batch comes with the document; events go out at once meanwhile.
	CMapNode* self = node;
	EventMapNodeAttributeValueChanged_t event;
	event.m_pNodes = &self;
	event.m_nCount = 1;
	event.m_bRebuildPropertyEditor = node->IsAssetSpecificKey(name);
	node->DispatchNodeEvent(event);
}

bool CMapNode::FormatKeyValue(CMapNode* node, const MapNodePropertyDescriptor_t& d, CUtlString* out)
{
	const int32 type = d.m_EditorInfo.m_nVariableType;
	char buffer[128];
	// The text types go first because their getter fills a CUtlString, where those below write
	// into a local of the exact type the case declares. A getter that is absent or fails gives
	// false and leaves the output untouched.
	if (IsTextVariableType(type))
	{
		CUtlString text;
		if (!d.m_pfnGet || !d.m_pfnGet(node, &text))
			return false;
		*out = text;
		return true;
	}
	switch (type)
	{
	case 16:
	{
		float v = 0;
		if (!d.m_pfnGet || !d.m_pfnGet(node, &v))
			return false;
		// Prints six significant digits, so 1024.12345 comes out as 1024.12. The number texts are
		// short enough that even four of them fit the buffer.
		std::snprintf(buffer, sizeof(buffer), "%g", v);
		break;
	}
	case 4:
	case 30:
	{
		int32 v = 0;
		if (!d.m_pfnGet || !d.m_pfnGet(node, &v))
			return false;
		std::snprintf(buffer, sizeof(buffer), "%i", v);
		break;
	}
	case 0:
	case 13:
	{
		float v[3] = {};
		if (!d.m_pfnGet || !d.m_pfnGet(node, v))
			return false;
		std::snprintf(buffer, sizeof(buffer), "%g %g %g", v[0], v[1], v[2]);
		break;
	}
	case 74:
	{
		float v[2] = {};
		if (!d.m_pfnGet || !d.m_pfnGet(node, v))
			return false;
		std::snprintf(buffer, sizeof(buffer), "%g %g", v[0], v[1]);
		break;
	}
	case 75:
	{
		float v[4] = {};
		if (!d.m_pfnGet || !d.m_pfnGet(node, v))
			return false;
		std::snprintf(buffer, sizeof(buffer), "%g %g %g %g", v[0], v[1], v[2], v[3]);
		break;
	}
	case 29:
	{
		bool v = false;
		if (!d.m_pfnGet || !d.m_pfnGet(node, &v))
			return false;
		std::snprintf(buffer, sizeof(buffer), "%i", v ? 1 : 0);
		break;
	}
	case 10:
	{
		Color v;
		if (!d.m_pfnGet || !d.m_pfnGet(node, &v))
			return false;
		std::snprintf(buffer, sizeof(buffer), "%i %i %i %i", v.r(), v.g(), v.b(), v.a());
		break;
	}
	default: return false;
	}
	*out = buffer;
	return true;
}

bool CMapNode::SetKeyValueFromString(CMapNode* node, const MapNodePropertyDescriptor_t& d, const char* text)
{
	const int32 type = d.m_EditorInfo.m_nVariableType;
	if (!d.m_pfnSet)
		return false;
	if (IsTextVariableType(type))
	{
		CUtlString value(text);
		return d.m_pfnSet(node, &value);
	}
	// The strict parsers of the platform: a text that does not parse as a whole leaves the current value, which is
	// read first. Bools take words as well as digits; colours three or four components split by blanks or commas.
	constexpr int kParseFlags = PARSE_REPORT_ERRORS;
	// Has to know the same types as FormatKeyValue, with the same local for each, since getter and
	// setter share one layout. A type missing here gives false before the setter is called.
	switch (type)
	{
	case 16:
	{
		float v = 0.0f;
		if (d.m_pfnGet && !d.m_pfnGet(node, &v))
			v = 0.0f;
		v = Z_StringToFloat32(text, v, nullptr, nullptr, kParseFlags);
		return d.m_pfnSet(node, &v);
	}
	case 4:
	case 30:
	{
		int32 v = 0;
		if (d.m_pfnGet && !d.m_pfnGet(node, &v))
			v = 0;
		v = Z_StringToInt32(text, v, nullptr, nullptr, kParseFlags);
		return d.m_pfnSet(node, &v);
	}
	case 29:
	{
		bool v = false;
		if (d.m_pfnGet && !d.m_pfnGet(node, &v))
			v = false;
		v = Z_StringToBool(text, v, nullptr, nullptr, kParseFlags | PARSE_BOOL_WORDS);
		return d.m_pfnSet(node, &v);
	}
	case 10:
	{
		Color v(0, 0, 0, 255);
		if (d.m_pfnGet && !d.m_pfnGet(node, &v))
			v = Color(0, 0, 0, 255);
		v = Z_StringToColor(text, v, nullptr, nullptr, kParseFlags);
		return d.m_pfnSet(node, &v);
	}
	case 0:
	case 13:
	case 74:
	case 75:
	{
		// Types 0 and 13 take three components, 74 two and 75 four; the array is sized for the
		// largest. The setter receives all of it and reads as many as its type has.
		const int n = type == 74 ? 2 : type == 75 ? 4 : 3;
		float v[4] = {};
		if (d.m_pfnGet)
			d.m_pfnGet(node, v);
		// Up to n tokens; a token that does not parse, and a missing one, keep the current component.
		const char* p = text;
		for (int i = 0; i < n; ++i)
		{
			while (*p == ' ' || *p == '\t')
				++p;
			if (!*p)
				break;
			const char* end = p;
			while (*end && *end != ' ' && *end != '\t')
				++end;
			std::string token(p, end);
			char* parsedEnd = nullptr;
			const double parsed = std::strtod(token.c_str(), &parsedEnd);
			// The token must be a number to its last character. Over a current 4 5 6, the text "1
			// x" gives 1 5 6. Only blanks and tabs separate here, so "1,2,3" is a single token
			// that fails and leaves 4 5 6, unlike colours, which also accept commas.
			if (parsedEnd && parsedEnd != token.c_str() && *parsedEnd == '\0')
				v[i] = static_cast<float>(parsed);
			p = end;
		}
		return d.m_pfnSet(node, v);
	}
	default: return false;
	}
}
