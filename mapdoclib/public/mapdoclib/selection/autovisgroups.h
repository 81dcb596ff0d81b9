// Automatic visibility groups: the document's nodes sorted by rules (node class, tool material, custom group text)
// into a tree of groups. A node in a hidden group, directly or below a hidden parent group, counts as hidden.
// The groups are rebuilt from the rules, never stored.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <toolutils2/tooleventdispatcher.h>

#include <unordered_map>
#include <unordered_set>

class CMapDoc;
class CMapNode;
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
	CUtlString m_Text;
	uint32 m_nHash = 0;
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
	template <class T>
	void Post(const T& payload) const;

	CMapDoc* m_pDoc;
	CUtlVector<AutoVisGroup*> m_Groups;
	CUtlVector<AutoVisGroup*> m_RootGroups;
	CUtlVector<AutoVisGroupFilter*> m_Filters;
	std::unordered_map<CMapNode*, bool> m_NodeStates;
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
