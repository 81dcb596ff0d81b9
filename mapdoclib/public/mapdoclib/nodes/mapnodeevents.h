// The tool events that the node core sends. Node lists hold exactly the one changed node; pointers are borrowed for
// the duration of the dispatch.
#pragma once

#include <toolutils2/tooleventdispatcher.h>

class CMapNode;

struct EventMapNodeAttributeListChanged_t
{
	DECLARE_TOOL_EVENT(EventMapNodeAttributeListChanged_t)
	CMapNode* const* m_pNodes = nullptr;
	int32 m_nCount = 0;
};

struct EventMapNodeAttributeValueChanged_t
{
	DECLARE_TOOL_EVENT(EventMapNodeAttributeValueChanged_t)
	CMapNode* const* m_pNodes = nullptr;
	int32 m_nCount = 0;
	bool m_bRebuildPropertyEditor = false;
};

struct EventMapNodeRenamed_t
{
	DECLARE_TOOL_EVENT(EventMapNodeRenamed_t)
	CMapNode* m_pNode = nullptr;
};

struct EventMapNodeReparented_t
{
	DECLARE_TOOL_EVENT(EventMapNodeReparented_t)
	CMapNode* m_pNode = nullptr;
	CMapNode* m_pNewParent = nullptr;
};

struct EventMapNodeTransformCapabilitiesChanged_t
{
	DECLARE_TOOL_EVENT(EventMapNodeTransformCapabilitiesChanged_t)
	CMapNode* m_pNode = nullptr;
};

struct EventMapVariableConnectionChanged_t
{
	DECLARE_TOOL_EVENT(EventMapVariableConnectionChanged_t)
	bool m_bReplaced = false;
	const char* m_pszVariableName = nullptr;
	const char* m_pszKey = nullptr;
	CMapNode* m_pNode = nullptr;
};

struct EventPropertyEditorCoreAttributeChange_t
{
	DECLARE_TOOL_EVENT(EventPropertyEditorCoreAttributeChange_t)
};
