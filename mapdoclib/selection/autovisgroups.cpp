// Automatic visibility groups: the default rule table, group paths, membership and the visible-by-groups flag.
#include <mapdoclib/selection/autovisgroups.h>

#include <datamodel/datamodel.h>
#include <gamedata/gamedata.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// The default groups, in order: node classes (a rule exists only for a registered element type), entity tags and
// tool materials; exclusions keep a node out of their group.
struct DefaultRule_t
{
	// A slash nests groups, and FindOrCreateGroup makes the parents a path needs.
	const char* m_pGroup;
	AutoVisGroupFilterKind_t m_nKind;
	const char* m_pText; // node class, entity tag or tool material
	bool m_bExclusion;
};
const DefaultRule_t s_DefaultRules[] = {
	{"Entities", AUTOVIS_FILTER_NODE_CLASS, "CMapEntity", false},
	{"Entities", AUTOVIS_FILTER_ENTITY_CLASS, "PropStatic", true},
	{"Entities/Paths", AUTOVIS_FILTER_NODE_CLASS, "CMapPath", false},
	{"Entities/Paths/Cables", AUTOVIS_FILTER_NODE_CLASS, "CMapCable", false},
	{"Tool Brushes", AUTOVIS_FILTER_TOOL_MATERIAL, "", false},
	{"World/Static Props", AUTOVIS_FILTER_ENTITY_CLASS, "PropStatic", false},
	{"World/Mesh Geometry", AUTOVIS_FILTER_NODE_CLASS, "CMapMesh", false},
	{"World/Static Overlays", AUTOVIS_FILTER_NODE_CLASS, "CMapStaticOverlay", false},
	{"World/Tile Meshes", AUTOVIS_FILTER_NODE_CLASS, "CMapTileMesh", false},
	{"Instances", AUTOVIS_FILTER_NODE_CLASS, "CMapInstance", false},
	{"Instances", AUTOVIS_FILTER_NODE_CLASS, "CMapPrefab", true},
	{"Prefabs", AUTOVIS_FILTER_NODE_CLASS, "CMapPrefab", false},
	{"Visibility Data", AUTOVIS_FILTER_NODE_CLASS, "CMapVisData", false},
	{"Locators", AUTOVIS_FILTER_NODE_CLASS, "CMapLocator", false},
	{"Locators/Lattice Control Points", AUTOVIS_FILTER_NODE_CLASS, "CMapLatticeControlPointLocator", false},
	{"Deformers", AUTOVIS_FILTER_NODE_CLASS, "CMapDeformer", false},
	{"Smart Props", AUTOVIS_FILTER_NODE_CLASS, "CMapSmartProp", false},
	{"Calder Audio/Probe Boxes", AUTOVIS_FILTER_NODE_CLASS, "CCalderAudioProbeBoxNode", false},
	{"Calder Audio/Probes", AUTOVIS_FILTER_NODE_CLASS, "CCalderAudioProbeNode", false},
	{"Calder Audio/Imported Probes", AUTOVIS_FILTER_NODE_CLASS, "CCalderAudioImportedProbeBoxNode", false},
	{"Calder Audio/Acoustic Geometry", AUTOVIS_FILTER_NODE_CLASS, "CCalderAudioData", false},
};

// The filter types of the game data's visibility-group filters.
enum : int32
{
	GAMEDATA_VISFILTER_TOOLS_MATERIAL = 0,
	GAMEDATA_VISFILTER_ENTITY_TAG = 1,
	GAMEDATA_VISFILTER_ASSET_TAG = 2,
};

// Turns down null and empty paths, a trailing slash and a doubled slash, which would yield groups
// with an empty name.
bool IsValidGroupPath(const char* path)
{
	if (!path || !*path)
		return false;
	const size_t length = std::strlen(path);
	return path[length - 1] != '/' && !std::strstr(path, "//");
}

// Paths compare ignoring ASCII case.
std::string FoldedPath(const char* path)
{
	std::string folded(path ? path : "");
	for (char& c : folded)
		c = Z_ToLowerAscii(c);
	return folded;
}

// Empty and null text hash to 0, which Matches reads as any tool material and which also stands
// for a node without a custom group name.
uint32 HashText(const char* text)
{
	return text && *text ? CUtlStringToken(text).GetHashCode() : 0;
}

// Hashes of the text after "materials/tools/" in each of the node's materials (mesh nodes only).
void CollectToolMaterials(CMapNode* node, CUtlVector<uint32>* out)
{
	auto* mesh = dynamic_cast<CMapMeshBase*>(node);
	if (!mesh)
		return;
	CUtlVector<CUtlString> materials;
	mesh->GetMaterialNames(&materials);
	for (const CUtlString& material : materials)
	{
		const char* at = material.Get() ? std::strstr(material.Get(), "materials/tools/") : nullptr;
		if (at)
			out->AddToTail(HashText(at + std::strlen("materials/tools/")));
	}
}
} // namespace

// A hidden ancestor hides the group: with Entities off, Entities/Paths/Cables counts as hidden
// though its own m_bVisible may still be true.
bool AutoVisGroup::IsEffectivelyVisible() const
{
	for (const AutoVisGroup* group = this; group; group = group->m_pParent)
	{
		if (!group->m_bVisible)
			return false;
	}
	return true;
}

AutoVisGroupManager::AutoVisGroupManager(CMapDoc* doc) : m_pDoc(doc)
{
	BuildDefaultGroups();
}

AutoVisGroupManager::~AutoVisGroupManager()
{
	// m_Filters owns the ordinary filters and each group owns its exclusions. m_PlainFilters and
	// m_CustomFiltersByHash refer to the same ordinary filters and must not delete them again.
	for (AutoVisGroupFilter* filter : m_Filters)
		delete filter;
	for (AutoVisGroup* group : m_Groups)
	{
		for (AutoVisGroupFilter* filter : group->m_Exclusions)
			delete filter;
		delete group;
	}
}

template <class T>
void AutoVisGroupManager::Post(const T& payload) const
{
	if (m_pDoc)
		m_pDoc->PostEvent(payload);
}

AutoVisGroup* AutoVisGroupManager::FindGroup(const char* path) const
{
	const auto it = m_GroupsByPath.find(FoldedPath(path));
	return it == m_GroupsByPath.end() ? nullptr : it->second;
}

// Returns the group of a path, making it and its missing parents. Entities/Paths/Cables first cuts
// itself back to Entities/Paths and then to Entities, so a parent is created before its child and
// has the lower index. Null for a path IsValidGroupPath turns down.
AutoVisGroup* AutoVisGroupManager::FindOrCreateGroup(const char* path)
{
	if (!IsValidGroupPath(path))
		return nullptr;
	if (AutoVisGroup* found = FindGroup(path))
		return found;
	char copy[260];
	std::snprintf(copy, sizeof(copy), "%s", path);
	AutoVisGroup* parent = nullptr;
	const char* leaf = copy;
	if (char* slash = std::strrchr(copy, '/'))
	{
		*slash = '\0';
		parent = FindOrCreateGroup(copy);
		leaf = slash + 1;
	}
	auto* group = new AutoVisGroup;
	// Equals the group's position in m_Groups; RemoveKnownNode sorts by it.
	group->m_nIndex = m_Groups.Count();
	group->m_Path = path;
	group->m_Name = leaf;
	group->m_pParent = parent;
	m_Groups.AddToTail(group);
	m_GroupsByPath.emplace(FoldedPath(path), group);
	if (parent)
		parent->m_Children.AddToTail(group);
	else
		m_RootGroups.AddToTail(group);
	// Held back while the default groups are built, which happens inside the constructor.
	if (!m_bBuilding)
	{
		EventAutoVisGroupCreated_t event;
		event.m_pGroup = group;
		Post(event);
	}
	return group;
}

// An exclusion is stored with its group alone. An ordinary filter goes into m_Filters and into
// just one of the custom or plain lists, the two that UpdateNodeGroups walks. The group is created
// when needed, so adding a rule is also what makes its group appear.
AutoVisGroupFilter* AutoVisGroupManager::AddFilter(AutoVisGroupFilterKind_t kind, bool exclusion,
	const char* groupPath, const char* text)
{
	AutoVisGroup* group = FindOrCreateGroup(groupPath);
	if (!group)
		return nullptr;
	auto* filter = new AutoVisGroupFilter;
	filter->m_pGroup = group;
	filter->m_nKind = kind;
	filter->m_Text = text ? text : "";
	// Node classes are matched by their text, so their hash is left 0.
	filter->m_nHash = kind == AUTOVIS_FILTER_NODE_CLASS ? 0 : HashText(text);
	if (exclusion)
		group->m_Exclusions.AddToTail(filter);
	else
	{
		// Numbers both lists in one sequence, which lets UpdateNodeGroups merge them back into the
		// order of adding.
		filter->m_nOrder = m_Filters.Count();
		m_Filters.AddToTail(filter);
		if (kind == AUTOVIS_FILTER_CUSTOM_GROUP)
			m_CustomFiltersByHash[filter->m_nHash].push_back(filter);
		else
			m_PlainFilters.push_back(filter);
	}
	return filter;
}

// Resolves the pattern and the tag to a set of game classes at once; a class must meet both
// conditions, and an empty one doesn't restrict. Without game data the set stays empty and the
// filter matches no entity. Classes that join the game data later are not picked up.
AutoVisGroupFilter* AutoVisGroupManager::AddEntityClassFilter(bool exclusion, const char* groupPath,
	const char* pattern, const char* tag, const GameData* gameData)
{
	AutoVisGroupFilter* filter = AddFilter(AUTOVIS_FILTER_ENTITY_CLASS, exclusion, groupPath, pattern);
	if (!filter)
		return nullptr;
	filter->m_Tag = tag ? tag : "";
	if (!gameData)
		return filter;
	for (int i = 0; i < gameData->GetClassCount(); ++i)
	{
		const CGameDataClass* gameClass = gameData->GetClass(i);
		if (!gameClass)
			continue;
		if (!filter->m_Text.IsEmpty() && Z_CompareNameWithWildcards(filter->m_Text.Get(), gameClass->GetName()) != 0)
			continue;
		if (!filter->m_Tag.IsEmpty() && !gameClass->HasTag(filter->m_Tag.Get()))
			continue;
		filter->m_EntityClasses.AddToTail(gameClass);
		filter->m_EntityClassSet.insert(gameClass);
	}
	return filter;
}

void AutoVisGroupManager::AddGameDataFilters(const GameData* gameData)
{
	if (!gameData)
		return;
	for (int i = 0; i < gameData->GetVisGroupFilterCount(); ++i)
	{
		GameDataVisGroupFilter* entry = gameData->GetVisGroupFilter(i);
		const char* group = entry ? entry->m_Settings.GetMemberString("group", nullptr) : nullptr;
		if (!group)
			continue;
		switch (entry->m_nFilterType)
		{
		case GAMEDATA_VISFILTER_TOOLS_MATERIAL:
		{
			const char* material = entry->m_Settings.GetMemberString("material", "");
			// An empty material would hash to 0 and catch every mesh with some tool material, so
			// such an entry is ignored.
			if (*material)
				AddFilter(AUTOVIS_FILTER_TOOL_MATERIAL, false, group, material);
			break;
		}
		case GAMEDATA_VISFILTER_ENTITY_TAG:
		{
			const char* tag = entry->m_Settings.GetMemberString("tag", "");
			// With the empty pattern passed here, an empty tag would accept every class.
			if (*tag)
				AddEntityClassFilter(false, group, "", tag, gameData);
			break;
		}
		default:
			// Asset tags are looked up by an asset system; without one there is no tag to filter by.
			break;
		}
	}
}

// Adds the default rules and then those of the game data, so the defaults come first in filter
// order. When it returns early there are no filters, and UpdateNodeGroups then leaves every node
// alone.
void AutoVisGroupManager::BuildDefaultGroups()
{
	// Documents made for special purposes (flags 0x01, 0x08, 0x10, 0x20) sort nothing.
	if (!m_pDoc || (m_pDoc->GetFlags() & 0x39))
		return;
	const GameData* gameData = GetActiveGameConfig();
	m_bBuilding = true;
	for (const DefaultRule_t& rule : s_DefaultRules)
	{
		switch (rule.m_nKind)
		{
		case AUTOVIS_FILTER_TOOL_MATERIAL:
			AddFilter(AUTOVIS_FILTER_TOOL_MATERIAL, rule.m_bExclusion, rule.m_pGroup, rule.m_pText);
			break;
		case AUTOVIS_FILTER_ENTITY_CLASS:
			// The rule's text is passed as the tag with an empty pattern: PropStatic selects
			// classes carrying that tag, not a class of that name.
			AddEntityClassFilter(rule.m_bExclusion, rule.m_pGroup, "", rule.m_pText, gameData);
			break;
		default:
			// Skipping an unregistered class also skips its AddFilter call, so a group with no
			// other rule is not created.
			if (g_pDataModel && g_pDataModel->HasElementFactory(rule.m_pText))
				AddFilter(AUTOVIS_FILTER_NODE_CLASS, rule.m_bExclusion, rule.m_pGroup, rule.m_pText);
			break;
		}
	}
	AddGameDataFilters(gameData);
	m_bBuilding = false;
}

// Tests one filter against a node, for ordinary filters and exclusions alike. Materials are
// collected anew on every call, and a node of the wrong type simply doesn't match.
bool AutoVisGroupManager::Matches(const AutoVisGroupFilter* filter, CMapNode* node) const
{
	switch (filter->m_nKind)
	{
	case AUTOVIS_FILTER_NODE_CLASS:
		return node->IsKindOfMapClass(filter->m_Text.Get());
	case AUTOVIS_FILTER_TOOL_MATERIAL:
	{
		CUtlVector<uint32> tools;
		CollectToolMaterials(node, &tools);
		// Hash 0 comes from empty text, as in the Tool Brushes rule: one tool material of whatever
		// name is enough.
		if (filter->m_nHash == 0)
			return tools.Count() > 0;
		return tools.Find(filter->m_nHash) >= 0;
	}
	case AUTOVIS_FILTER_ENTITY_CLASS:
	{
		auto* entity = dynamic_cast<CMapEntity*>(node);
		const CGameDataClass* gameClass = entity ? entity->GetClass() : nullptr;
		return gameClass && filter->m_EntityClassSet.count(gameClass) != 0;
	}
	case AUTOVIS_FILTER_CUSTOM_GROUP:
		return HashText(node->GetCustomVisGroupName()) == filter->m_nHash;
	default:
		// Asset tags: nodes carry none without an asset system.
		return false;
	}
}

// Adds the node to the groups it matches but takes it out of none; RefreshNodeGroups does both
// after a change to the node.
void AutoVisGroupManager::UpdateNodeGroups(CMapNode* node)
{
	if (!node || !m_Filters.Count())
		return;
	auto* instance = dynamic_cast<CMapInstance*>(node);
	// Tiles, proxy instances, nodes outside a world and nodes of a managed world are not sorted.
	// One never seen before gets no state and so counts as visible.
	if (node->IsTile() || (instance && instance->IsProxyInstance()))
		return;
	CMapWorld* world = node->GetWorldIncludingSelf();
	if (!world || world->IsManagedWorld())
		return;
	const char* custom = node->GetCustomVisGroupName();
	// The name is read without a null test, so GetCustomVisGroupName must return a string, empty
	// for none.
	if (*custom)
	{
		const uint32 hash = HashText(custom);
		// The first node with a name creates its group under Custom Groups and later ones reuse
		// it. A name with a slash nests further. A name that makes an invalid path gets no filter,
		// and nothing is remembered for it.
		if (m_CustomGroups.find(hash) == m_CustomGroups.end())
		{
			CUtlString path;
			path.Format("%s/%s", "Custom Groups", custom);
			if (AutoVisGroupFilter* filter = AddFilter(AUTOVIS_FILTER_CUSTOM_GROUP, false, path.Get(), custom))
				m_CustomGroups[hash] = filter;
		}
	}
	// Every filter in order; of the custom-group filters only those of the node's own name can match, so they are
	// found by its hash and taken at their places among the others. The lists are read by position: a listener of
	// the events may add filters meanwhile, and those are offered the node too.
	const std::vector<AutoVisGroupFilter*>& customFilters = m_CustomFiltersByHash[HashText(custom)];
	size_t nextCustom = 0;
	for (size_t i = 0; i < m_PlainFilters.size(); ++i)
	{
		const AutoVisGroupFilter* filter = m_PlainFilters[i];
		// Custom filters older than the current plain one go first: with plain orders 0, 1, 3 and
		// a custom order 2, the custom one is offered just before 3. They skip Matches because the
		// list was already chosen by the node's name hash.
		for (; nextCustom < customFilters.size() && customFilters[nextCustom]->m_nOrder < filter->m_nOrder; ++nextCustom)
			OfferToGroup(customFilters[nextCustom], node);
		if (Matches(filter, node))
			OfferToGroup(filter, node);
	}
	for (; nextCustom < customFilters.size(); ++nextCustom)
		OfferToGroup(customFilters[nextCustom], node);
	// Done once after all offers, so the flag reflects the complete set of groups and the document
	// hears of at most one change.
	RefreshVisibleFlag(node);
}

// A filter that matched hands the node to its group, unless one of the group's exclusions takes it out.
void AutoVisGroupManager::OfferToGroup(const AutoVisGroupFilter* filter, CMapNode* node)
{
	AutoVisGroup* group = filter->m_pGroup;
	// Exclusions act on their own group: a PropStatic entity is kept out of Entities and can still
	// join World/Static Props.
	for (const AutoVisGroupFilter* exclusion : group->m_Exclusions)
	{
		if (Matches(exclusion, node))
			return;
	}
	// Several filters can lead to one group; a node already in it is neither recorded twice nor
	// announced again.
	if (!group->m_Members.insert(node).second)
		return;
	// Membership is kept on both sides, in the group's set and in the node's state, and both must
	// change together: removal works from the state, SetGroupVisible from the set.
	m_NodeStates[node].m_Groups.push_back(group);
	EventAutoVisGroupContentsChanged_t event;
	event.m_pGroup = group;
	Post(event);
}

// Takes the node out of its groups but keeps its state record. The old m_bVisible survives, so in
// RefreshNodeGroups the later RefreshVisibleFlag can tell whether visibility really changed.
void AutoVisGroupManager::RemoveKnownNode(CMapNode* node)
{
	const auto it = m_NodeStates.find(node);
	if (it == m_NodeStates.end())
		return;
	// Left in the order of the groups, as a pass over all of them would find them.
	std::vector<AutoVisGroup*> holding;
	// Emptied before the events go out, so a listener already finds the node without groups and
	// the loop doesn't depend on the state map.
	holding.swap(it->second.m_Groups);
	std::sort(holding.begin(), holding.end(),
		[](const AutoVisGroup* a, const AutoVisGroup* b) { return a->m_nIndex < b->m_nIndex; });
	for (AutoVisGroup* group : holding)
	{
		if (group->m_Members.erase(node))
		{
			EventAutoVisGroupContentsChanged_t event;
			event.m_pGroup = group;
			Post(event);
		}
	}
}

void AutoVisGroupManager::RefreshNodeGroups(CMapNode* node)
{
	RemoveKnownNode(node);
	UpdateNodeGroups(node);
}

// Forgets the node entirely, after which it counts as visible. Groups and states hold plain node
// pointers, so this has to run before a node is freed.
void AutoVisGroupManager::RemoveNodeFromGroups(CMapNode* node)
{
	RemoveKnownNode(node);
	m_NodeStates.erase(node);
}

// Drops members and node states together without posting events; groups and filters stay, so nodes
// can be sorted in again.
void AutoVisGroupManager::ClearGroupMembers()
{
	for (AutoVisGroup* group : m_Groups)
		group->m_Members.clear();
	m_NodeStates.clear();
}

// A node without a state record is visible, which covers the kinds UpdateNodeGroups leaves out.
bool AutoVisGroupManager::IsNodeVisibleByGroups(CMapNode* node) const
{
	const auto it = m_NodeStates.find(node);
	return it == m_NodeStates.end() || it->second.m_bVisible;
}

// One hidden group is enough to hide the node, whatever its other groups say.
void AutoVisGroupManager::RefreshVisibleFlag(CMapNode* node)
{
	NodeState_t& state = m_NodeStates[node];
	bool visible = true;
	for (const AutoVisGroup* group : state.m_Groups)
	{
		if (!group->IsEffectivelyVisible())
		{
			visible = false;
			break;
		}
	}
	// The document is notified just when the result flips, so repeated refreshes of the same node
	// cost no further notifications.
	if (state.m_bVisible == visible)
		return;
	state.m_bVisible = visible;
	if (m_pDoc)
		m_pDoc->AddNodeToNotifyList(node, 0);
}

// Changes the group's own flag and refreshes the members of it and all its descendants. Children
// keep their own m_bVisible, so showing the parent again brings back the earlier state below it.
void AutoVisGroupManager::SetGroupVisible(AutoVisGroup* group, bool visible)
{
	if (!group || group->m_bVisible == visible)
		return;
	// Must be set before the walk, since RefreshVisibleFlag reads it through IsEffectivelyVisible.
	group->m_bVisible = visible;
	CUtlVector<AutoVisGroup*> queue;
	queue.AddToTail(group);
	// The queue grows while it is walked, so the count is read anew each round and children are
	// reached level by level. A node in several of these groups is visited repeatedly, but the
	// later visits find its flag already right.
	for (int i = 0; i < queue.Count(); ++i)
	{
		for (CMapNode* node : queue[i]->m_Members)
			RefreshVisibleFlag(node);
		queue.AddVectorToTail(queue[i]->m_Children);
	}
}
