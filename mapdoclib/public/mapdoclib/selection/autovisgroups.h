// Automatic visibility groups: the document's nodes sorted by rules (node class, tool material, custom group text)
// into a tree of groups. A node in a hidden group, directly or below a hidden parent group, counts as hidden.
// The groups are rebuilt from the rules, never stored.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <toolutils2/tooleventdispatcher.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CGameDataClass;
class CMapDoc;
class CMapNode;
class GameData;
struct AutoVisGroupFilter;

struct AutoVisGroup
{
	int32 m_nIndex = 0;
	CUtlString m_Path;
	CUtlString m_Name;
	bool m_bVisible = true;
	bool m_bSecondFlag = true;
	AutoVisGroup* m_pParent = nullptr;
	CUtlVector<AutoVisGroup*> m_Children;
	std::unordered_set<CMapNode*> m_Members;
	CUtlVector<AutoVisGroupFilter*> m_Exclusions;

	// Visible, and so is every group above it.
	bool IsEffectivelyVisible() const;
};

enum AutoVisGroupFilterKind_t
{
	AUTOVIS_FILTER_NODE_CLASS = 0,
	AUTOVIS_FILTER_ENTITY_CLASS = 1,
	AUTOVIS_FILTER_TOOL_MATERIAL = 2,
	AUTOVIS_FILTER_ASSET_TAG = 3,
	AUTOVIS_FILTER_CUSTOM_GROUP = 4,
};

struct AutoVisGroupFilter
{
	AutoVisGroup* m_pGroup = nullptr;
	AutoVisGroupFilterKind_t m_nKind = AUTOVIS_FILTER_NODE_CLASS;
	// Node class name, tool material, entity class pattern or custom group name.
	CUtlString m_Text;
	uint32 m_nHash = 0;
	// Entity class filters: the required tag, and the game-data classes that matched pattern and tag when the
	// filter was made (not recomputed when game data changes), in game-data order and hashed: a tag may cover
	// thousands of classes, and every entity sorted asks whether its class is among them.
	CUtlString m_Tag;
	CUtlVector<const CGameDataClass*> m_EntityClasses;
	std::unordered_set<const CGameDataClass*> m_EntityClassSet;
	// Place among the manager's filters (not exclusions): the order in which a node is offered to the groups.
	int32 m_nOrder = -1;
};

class AutoVisGroupManager
{
public:
	explicit AutoVisGroupManager(CMapDoc* doc);
	~AutoVisGroupManager();
	AutoVisGroupManager(const AutoVisGroupManager&) = delete;
	AutoVisGroupManager& operator=(const AutoVisGroupManager&) = delete;

	void UpdateNodeGroups(CMapNode* node);
	void RefreshNodeGroups(CMapNode* node);
	void RemoveNodeFromGroups(CMapNode* node);
	void ClearGroupMembers();
	bool IsNodeVisibleByGroups(CMapNode* node) const;
	// Null for an empty path, one ending with "/" or one holding "//"; names compare ignoring case.
	AutoVisGroup* FindOrCreateGroup(const char* path);
	AutoVisGroupFilter* AddFilter(AutoVisGroupFilterKind_t kind, bool exclusion, const char* groupPath,
		const char* text);
	// A filter taking entities whose game-data class matches the pattern (wildcards; empty: all) and carries the
	// tag (empty: any), from the classes of the game data.
	AutoVisGroupFilter* AddEntityClassFilter(bool exclusion, const char* groupPath, const char* pattern,
		const char* tag, const GameData* gameData);
	// The game data's own filters, in order: tool materials and entity tags. Asset tags need an asset system,
	// which the document library has none of: they add nothing.
	void AddGameDataFilters(const GameData* gameData);
	// Hides or shows a group; its members' flags follow at once.
	void SetGroupVisible(AutoVisGroup* group, bool visible);

	const CUtlVector<AutoVisGroup*>& GetGroups() const { return m_Groups; }
	const CUtlVector<AutoVisGroup*>& GetRootGroups() const { return m_RootGroups; }
	AutoVisGroup* FindGroup(const char* path) const;

private:
	void BuildDefaultGroups();
	bool Matches(const AutoVisGroupFilter* filter, CMapNode* node) const;
	void RefreshVisibleFlag(CMapNode* node);
	void RemoveKnownNode(CMapNode* node);
	void OfferToGroup(const AutoVisGroupFilter* filter, CMapNode* node);
	template <class T>
	void Post(const T& payload) const;

	// A node the manager has seen: its visible-by-groups flag and the groups whose members hold it, so that its
	// flag and its removal read those groups and not every group of the map.
	struct NodeState_t
	{
		bool m_bVisible = true;
		std::vector<AutoVisGroup*> m_Groups;
	};

	CMapDoc* m_pDoc;
	CUtlVector<AutoVisGroup*> m_Groups;
	// The groups by their path in lower case: a map may name thousands of custom groups.
	std::unordered_map<std::string, AutoVisGroup*> m_GroupsByPath;
	CUtlVector<AutoVisGroup*> m_RootGroups;
	CUtlVector<AutoVisGroupFilter*> m_Filters;
	// The filters again, split: custom-group filters by the hash of their name (a map may name a custom group per
	// node, and a node matches only those of its own name), the others in order.
	std::vector<AutoVisGroupFilter*> m_PlainFilters;
	std::unordered_map<uint32, std::vector<AutoVisGroupFilter*>> m_CustomFiltersByHash;
	std::unordered_map<CMapNode*, NodeState_t> m_NodeStates;
	std::unordered_map<uint32, AutoVisGroupFilter*> m_CustomGroups;
	bool m_bBuilding = false;
};

struct EventAutoVisGroupCreated_t
{
	DECLARE_TOOL_EVENT(EventAutoVisGroupCreated_t)
	AutoVisGroup* m_pGroup = nullptr;
};
struct EventAutoVisGroupContentsChanged_t
{
	DECLARE_TOOL_EVENT(EventAutoVisGroupContentsChanged_t)
	AutoVisGroup* m_pGroup = nullptr;
};
