// The prefab node's class, construction, attributes, options and node answers. Loading lives in mapprefabload.cpp,
// variable overrides in mapprefaboverrides.cpp, the collapse and the export in mapprefabcollapse.cpp.
#include <mapdoclib/instances/mapprefab.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/instances/mapprefabevents.h>
#include <mapdoclib/instances/mapprefabpaths.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

#include <cstdio>
#include <cstring>

// Represents another map file placed in this document and answers for it as one node. Changing the
// path or the nesting option releases and loads the target map, while the name and the runtime
// option only update indexes or post events. Questions about inputs and outputs are passed on to
// the loaded target world and find nothing when there is none. The tool attributes are one shared
// set of objects whose callbacks use the same getters and setters as code does. CopyFrom joins
// these parts and depends on their order: map first, then overrides, then the base values and
// placement.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapPrefab, CMapPrefab, CMapInstance, 0)

namespace
{
// Adapts the return type: the class info is given a creator returning CMapNode*, and a pointer to
// CreateMapPrefab, which returns CMapPrefab*, would not convert to that function type.
CMapNode* CreatePrefabNode(DmFileHandle_t file, const char* name, const char* sourceFile, int line)
{
	return CreateMapPrefab(file, name, sourceFile, line);
}
} // namespace

CMapPrefab* CreateMapPrefab(DmFileHandle_t file, const char* name, const char* sourceFile, int line)
{
	// A null name becomes an empty one before it is passed on; a failed creation comes back as
	// null through the cast below.
	CMapNode* node = CreateMapNodeOfType<CMapPrefab>(file, name ? name : "", sourceFile, line);
	return dynamic_cast<CMapPrefab*>(node);
}

const CMapClassInfo& CMapPrefab::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapPrefab", "CMapInstance", &CreatePrefabNode);
	static const bool s_bNamed = (s_Info.SetDisplayName("Prefab"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapPrefabRegistration(&CMapPrefab::GetClassInfo);

CMapPrefab::~CMapPrefab() = default;

bool CMapPrefab::IsKindOfMapClassByName(const char* className) const
{
	// The prefab answers to its own name first, ignoring case, and then to whatever its base
	// accepts. A null name fails the first test and goes on to the base.
	return className && Z_stricmp_fast(className, "CMapPrefab") == 0 ? true
																	: CMapInstance::IsKindOfMapClassByName(className);
}

void CMapPrefab::OnConstruction()
{
	CMapInstance::OnConstruction();
	// CopyFrom finds both override arrays again by these exact names, so they must match the
	// strings there. The flag is set only if the attribute was actually added.
	if (CDmAttribute* names = AddExternalAttribute("variableOverrideNames", AT_STRING_ARRAY, &m_OverrideNames))
		names->AddFlag(FATTRIB_USERDEFINED);
	if (CDmAttribute* values = AddExternalAttribute("variableOverrideValues", AT_STRING_ARRAY, &m_OverrideValues))
		values->AddFlag(FATTRIB_USERDEFINED);
	m_hLoadedRoot = DMELEMENT_HANDLE_INVALID;
	m_bTakeTargetDefaults = false;
}

void CMapPrefab::OnDestruction()
{
	// The target is unlinked before the file reference is released, and any link present after the
	// release is dropped as well. Both happen before the base destruction, which therefore starts
	// with no target linked.
	LinkTargetNode(nullptr);
	ReleaseFileReference();
	LinkTargetNode(nullptr);
	CMapInstance::OnDestruction();
}

// Tool attributes -------------------------------------------------------------------------------------------------------

IToolAttr_Table* CMapPrefab::GetClassToolAttrTable()
{
	// The prefab has no table of its own here; its attributes are appended one by one in
	// GetAttributeTable.
	return CMapInstance::GetClassToolAttrTable();
}

void CMapPrefab::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	// The base fills the list first, so the prefab's attributes follow the inherited ones.
	CMapInstance::GetAttributeTable(out);
	GetAttributeTable_CMapPrefab(out);
}

void CMapPrefab::GetAttributeTable_CMapPrefab(CUtlVector<IBaseToolAttr*>* out)
{
	using StringAttr_t = CConcreteToolAttrGetSet<CUtlString, CMapPrefab>;
	using BoolAttr_t = CConcreteToolAttrGetSet<bool, CMapPrefab>;
	// These objects are static because the list receives their addresses and outlives this call.
	// One set serves every prefab: the callbacks hold no state and get the node to act on as an
	// argument.
	static StringAttr_t s_MapFile(
		"Map File", [](CMapPrefab* n) { return n->GetTargetMapPath(); },
		[](CMapPrefab* n, const char* v) { n->SetTargetMapPathAndReload(v); });
	// Edits made here pass true and so tell the document, unlike CopyFrom, which passes false.
	static StringAttr_t s_TargetName(
		"targetName", [](CMapPrefab* n) { return n->GetTargetName(); },
		[](CMapPrefab* n, const char* v) { n->SetTargetName(v, true); });
	static BoolAttr_t s_Fixup(
		"fixupEntityNames", [](CMapPrefab* n) { return n->GetFixupEntityNames(); },
		[](CMapPrefab* n, bool v) { n->SetFixupEntityNames(v); });
	// The getter gives the effective value, not the stored flag. With the flag on but an empty
	// target name the panel shows false.
	static BoolAttr_t s_UseTargetName(
		"useTargetNameAsPrefix", [](CMapPrefab* n) { return n->GetUseTargetNameAsPrefix(); },
		[](CMapPrefab* n, bool v) { n->SetUseTargetNameAsPrefix(v); });
	static BoolAttr_t s_LoadIfNested(
		"loadIfNested", [](CMapPrefab* n) { return n->GetLoadIfNested(); },
		[](CMapPrefab* n, bool v) { n->SetLoadIfNested(v); });
	static BoolAttr_t s_RuntimeEntity(
		"prefabRuntimeEntity", [](CMapPrefab* n) { return n->GetPrefabRuntimeEntity(); },
		[](CMapPrefab* n, bool v) { n->SetPrefabRuntimeEntity(v); });
	static BoolAttr_t s_LoadAtRuntime(
		"loadAtRuntime", [](CMapPrefab* n) { return n->GetLoadAtRuntime(); },
		[](CMapPrefab* n, bool v) { n->SetLoadAtRuntime(v); });

	// Runs on the first call only. Without the static guard every call would append the metadata
	// again to the shared objects.
	static const bool s_bSetUp = [] {
		s_MapFile.m_DisplayName = "Map File";
		s_MapFile.m_Description = "Specifies the map file whose contents will be referenced by this prefab.";
		// The label "Map File" differs from the attribute's name, so the name is given separately.
		s_MapFile.AppendMetadataValue("serialization_name", "targetMapPath");
		s_MapFile.AppendMetadataValue("allow_linking", true);
		s_TargetName.m_DisplayName = "Target Name";
		s_TargetName.m_Description =
			"Specifies the name by which the prefab can be referenced by entity i/o. The set of inputs the prefab has "
			"is defined by the map relays in the target map.";
		s_TargetName.AppendMetadataValue("fgd_type", int32(3));
		s_Fixup.m_DisplayName = "Fixup entity names";
		s_Fixup.m_Description =
			"If enabled, any entity target names within the prefab will have a prefix applied to ensure they are "
			"unique. This prevents any issues with entities in two different prefabs having name collisions.";
		s_Fixup.m_DefaultValue = true;
		s_UseTargetName.m_DisplayName = "Prefix with Target Name";
		s_UseTargetName.m_Description =
			"If this is enabled and name fixup is enabled, the prefix used for name fixup will be the prefab target "
			"name instead of the unique id. If the target name is empty then the prefab the unique id will still be "
			"used as the prefix. Note that if two prefabs use the same target name for their prefix it will be "
			"possible to have entities inside the prefabs end up with name collisions.";
		// Repeats two of the three conditions in GetUseTargetNameAsPrefix; a change to the rule
		// there has to be made here too.
		s_UseTargetName.AppendMetadataValue("readonly_expr", "fixupEntityNames == false || targetName == \"\"");
		s_LoadIfNested.m_DisplayName = "Load if nested";
		s_LoadIfNested.m_Description =
			"If enabled the prefab will be loaded when it is the child of another prefab, if disabled, this prefab will "
			"not be loaded if it is the child of another prefab.";
		s_LoadIfNested.m_DefaultValue = true;
		s_RuntimeEntity.m_DisplayName = "Create Prefab Runtime Entity";
		s_RuntimeEntity.m_Description =
			"If enabled, there will be a point_prefab entity at runtime representing this prefab as an EntityIO target "
			"(requires Relays and a Target Name). Map Relay connections will not be baked, but will instead route "
			"through this entity.";
		s_LoadAtRuntime.m_DisplayName = "Load at runtime";
		s_LoadAtRuntime.m_Description =
			"If enabled the prefab will not be baked into the parent map during map compile, but instead will be "
			"dynamically loaded in the game. This requires the target map to be compiled separately. Additionally this "
			"requires support for dynamic loading of maps by the game, which may not be supported by all games and "
			"game systems. Do not use without checking to see if this is fully supported by the game you are working "
			"on.";
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_MapFile);
	out->AddToTail(&s_TargetName);
	out->AddToTail(&s_Fixup);
	out->AddToTail(&s_UseTargetName);
	out->AddToTail(&s_LoadIfNested);
	out->AddToTail(&s_RuntimeEntity);
	out->AddToTail(&s_LoadAtRuntime);
}

// Options ---------------------------------------------------------------------------------------------------------------

bool CMapPrefab::GetUseTargetNameAsPrefix() const
{
	// All three must hold. Fixup on, name "door" and flag on give true; clearing the name gives
	// false, but the stored flag stays, so a new name brings the prefix back.
	return m_bFixupEntityNames && *GetTargetName() && m_bUseTargetNameAsPrefix;
}

bool CMapPrefab::IsNested() const
{
	// The path of a prefab placed directly in the document has one id; each enclosing level adds
	// another, so two or more mean nested.
	return GetUniqueIdPath().Count() > 1;
}

void CMapPrefab::SetLoadIfNested(bool value)
{
	if (value == m_bLoadIfNested)
		return;
	// Stored before the tests below, so the value is kept even when no reload follows, and
	// LoadTargetMap already sees it when one does.
	m_bLoadIfNested = value;
	// A top-level prefab is not affected by this option, and during a load phase other than 0 no
	// second load may be started from here.
	if (GetLoadPhase() != 0 || !IsNested())
		return;
	// The old reference is let go before the load. Both switching on and switching off come
	// through here.
	ReleaseFileReference();
	LoadTargetMap();
}

void CMapPrefab::SetLoadAtRuntime(bool value)
{
	if (value == m_bLoadAtRuntime)
		return;
	// No reload is needed: the loaded contents stay as they are and only the topology event goes
	// out.
	m_bLoadAtRuntime = value;
	PostTopologyChanged();
}

void CMapPrefab::PostTopologyChanged()
{
	// A prefab outside a document changes its values silently.
	if (CMapDoc* doc = GetMapDoc())
		doc->PostEvent(EventMapTopologyChanged_t{});
}

void CMapPrefab::SetTargetName(const char* name, bool notify)
{
	if (!name)
		name = "";
	// This comparison respects case, so "Door" to "door" counts as a change. An unchanged name
	// touches neither the index nor the document.
	if (std::strcmp(GetTargetName(), name) == 0)
		return;
	// Must be written before the index is updated, since the index is handed only the prefab and
	// has to read the name from it.
	m_TargetName = name;
	// Told or not, the index files the prefab under its new name.
	CMapWorld::NoteEntityTargetNameWritten(this);
	if (!notify)
		return;
	if (CMapDoc* doc = GetMapDoc())
		doc->OnEntityTargetNameChanged(this);
}

// Node answers ----------------------------------------------------------------------------------------------------------

const char* CMapPrefab::GetDescription() const
{
	// The text lives in a member that each call overwrites, so a caller who needs it longer must
	// copy it.
	m_Description.Format("Prefab (%s)", GetTargetMapPath());
	return m_Description.Get();
}

bool CMapPrefab::PassesVisibilityFilter(uint32 flags) const
{
	// The document asks with 0x40 while its filter switch is off: prefabs are filtered out then.
	if (flags & 0x40)
		return false;
	return CMapInstance::PassesVisibilityFilter(flags);
}

bool CMapPrefab::CanMergeWith(CMapNode* other) const
{
	// Guards the static_cast below; null and other node kinds cannot merge.
	if (!other || !other->IsPrefab() || !other->IsKindOfMapClass("CMapPrefab"))
		return false;
	// Only the map path counts, without regard to case: "maps/A.zmap" and "maps/a.zmap" merge,
	// even if names, options or overrides differ.
	return Z_stricmp_fast(static_cast<CMapPrefab*>(other)->GetTargetMapPath(), GetTargetMapPath()) == 0;
}

void CMapPrefab::CopyFrom(CMapNode* other, int32 flags)
{
	// Remembered before anything is copied, to find out at the end whether the prefab has moved.
	const Vector origin = GetOriginValue();
	const QAngle angles = GetAnglesValue();
	if (other && other != this && other->IsKindOfMapClass("CMapPrefab"))
	{
		auto* source = static_cast<CMapPrefab*>(other);
		// Comes first because the override values are later applied to the target map, which has
		// to be the source's map by then.
		SetTargetMapPathAndReload(source->GetTargetMapPath());
		m_bTakeTargetDefaults = false;
		// The document is not told, but SetTargetName still updates the world's index when the
		// name changes.
		SetTargetName(source->GetTargetName(), false);
		// Names and values are both replaced in full before
		// ApplyMapVariableOverrideValuesToTargetMap runs. Applying them between the two copies
		// would pair the new names with old values.
		CDmArrayAttributeOp<CUtlSymbolLarge>(CDmElement::FindAttribute("variableOverrideNames"))
			.CopyArray(source->m_OverrideNames.Base(), source->m_OverrideNames.Count());
		CDmArrayAttributeOp<CUtlSymbolLarge>(CDmElement::FindAttribute("variableOverrideValues"))
			.CopyArray(source->m_OverrideValues.Base(), source->m_OverrideValues.Count());
		// Assigned directly: SetLoadIfNested could release and load again the map that was just
		// set above.
		m_bLoadIfNested = source->m_bLoadIfNested;
		m_bFixupEntityNames = source->m_bFixupEntityNames;
		m_bUseTargetNameAsPrefix = source->m_bUseTargetNameAsPrefix;
		m_bPrefabRuntimeEntity = source->m_bPrefabRuntimeEntity;
		// Uses the setter, unlike the options above, so a changed value posts the topology event.
		SetLoadAtRuntime(source->m_bLoadAtRuntime);
		ApplyMapVariableOverrideValuesToTargetMap();
		Color tint;
		source->GetRenderColor(&tint);
		SetRenderColor(tint);
		SetVisExcludeRaw(source->GetVisExclude());
	}
	// Runs for any source, prefab or not. It names CMapEntityIONode and so passes over
	// CMapInstance, whose own copy step is not run.
	CMapEntityIONode::CopyFrom(other, flags);
	const Vector newOrigin = GetOriginValue();
	const QAngle newAngles = GetAnglesValue();
	// An exact comparison of all six components, so even a tiny difference counts. A yaw going
	// from 0 to 90 notifies the contents; a copy onto the same placement does not.
	if (newOrigin.x != origin.x || newOrigin.y != origin.y || newOrigin.z != origin.z || newAngles.x != angles.x ||
		newAngles.y != angles.y || newAngles.z != angles.z)
		NotifyContentsOfTransform();
}

void CMapPrefab::CollectAssetReferences(MapAssetReferenceList_t* references)
{
	CMapInstance::CollectAssetReferences(references);
	// An empty path names no map, so there is nothing to register; what the base collected
	// remains.
	if (!references || !references->m_pTable || !*GetTargetMapPath())
		return;
	// Kind 0 records nothing: a nested prefab that does not load needs no map.
	CResourceNameTyped name;
	name.SetName(GetTargetMapPath());
	// Nested with the option off gives 0. The same option on a top-level prefab still gives 2,
	// because IsNested is false there.
	references->m_pTable->RegisterResource((m_bLoadIfNested || !IsNested()) ? 2 : 0, name);
}

bool CMapPrefab::ReplaceAssetReference(const MapAssetReplacement_t* /*replacement*/, const char* /*oldName*/,
	const char* newName)
{
	if (!newName)
		return false;
	// The last dot counts, so "maps/a.b.zmap" yields "zmap" and is accepted. "maps/a" has no dot
	// and is refused, as is a model or material name, which leaves the prefab's path alone.
	const char* dot = std::strrchr(newName, '.');
	if (!dot || Z_stricmp_fast(dot + 1, "zmap") != 0)
		return false;
	SetTargetMapPathAndReload(newName);
	return false;
}

// Relay plugs of the loaded target world seen from outside ------------------------------------------------------------

namespace
{
// The numeric sides of the plug filter: 1 is the view from outside a prefab, 0 the view from inside its map.
constexpr int32 kPlugViewOutside = 1;
} // namespace

void CMapPrefab::CollectInputNames(CUtlVector<CClassInputOutputBase*>* out)
{
	// The inputs are the target map's relay plugs as seen from outside. Without a loaded target
	// the list is left as the caller passed it.
	if (CMapWorld* world = GetTargetWorld())
		world->CollectPlugsFiltered(MAPPLUG_INPUT, kPlugViewOutside, out);
}

CClassInputOutputBase* CMapPrefab::FindInputByName(const char* name)
{
	CMapWorld* world = GetTargetWorld();
	// Searches the same plugs that CollectInputNames lists, so a listed name and a lookup use one
	// filter; no loaded target gives null.
	return world ? world->FindPlugFiltered(MAPPLUG_INPUT, kPlugViewOutside, name) : nullptr;
}

void CMapPrefab::CollectOutputNames(CUtlVector<CClassInputOutputBase*>* out)
{
	// Same outside view as for the inputs; keep both sides equal, or connections offered and
	// connections found would not match.
	if (CMapWorld* world = GetTargetWorld())
		world->CollectPlugsFiltered(MAPPLUG_OUTPUT, kPlugViewOutside, out);
}

CClassInputOutputBase* CMapPrefab::FindOutputByName(const char* name)
{
	CMapWorld* world = GetTargetWorld();
	return world ? world->FindPlugFiltered(MAPPLUG_OUTPUT, kPlugViewOutside, name) : nullptr;
}

// Edit scope ------------------------------------------------------------------------------------------------------------

void CMapPrefab::GetScopeDisplayName(bool withId, CUtlString* out) const
{
	if (!out)
		return;
	// Despite its name the flag adds no id: it appends the map file name taken from the target
	// path, and without it the text is just "Prefab".
	if (!withId)
	{
		*out = "Prefab";
		return;
	}
	*out = "Prefab: ";
	*out += GetPrefabMapFileName(GetTargetMapPath());
}

const char* CMapPrefab::GetScopeIconPath() const
{
	return "game:tools/images/dravik/instance_path_prefab.png";
}
