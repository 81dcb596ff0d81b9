// The tool events of the document. Pointers and lists are borrowed for the duration of the dispatch.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>
#include <toolutils2/tooleventdispatcher.h>

// Declares the payloads passed from a sender to its listeners through the tool event dispatcher.
// Each struct registers its own type with DECLARE_TOOL_EVENT, and a sender fills the fields before
// dispatching. Pointers start as null and numbers as zero, so a field left unset reads as empty.
// The classes are only named here because the payloads hold nothing but pointers to them.
class CHistory;
class CMapDoc;
class CMapNode;
class CMapRootElement;
class CMapWorld;
class IMapEditScope;

struct EventActiveEditScopeChanged_t
{
	// The macro is given the name of the struct it stands in, so a copied event must have this
	// argument changed too.
	DECLARE_TOOL_EVENT(EventActiveEditScopeChanged_t)
	IMapEditScope* m_pOldScope = nullptr;
	IMapEditScope* m_pNewScope = nullptr;
};
struct EventActiveInstanceChanged_t
{
	DECLARE_TOOL_EVENT(EventActiveInstanceChanged_t)
	CMapNode* m_pOldInstance = nullptr;
	CMapNode* m_pNewInstance = nullptr;
};
struct EventActiveMapRootElementChanged_t
{
	DECLARE_TOOL_EVENT(EventActiveMapRootElementChanged_t)
	CMapRootElement* m_pRootElement = nullptr;
};
// Carries a single history, with no old and new pair, so a listener that needs the previous one
// must have kept it.
struct EventActiveHistoryChanged_t
{
	DECLARE_TOOL_EVENT(EventActiveHistoryChanged_t)
	CHistory* m_pHistory = nullptr;
};
// Has no payload: a listener learns that something changed, not what.
struct EventDocumentAssetReferencesChanged_t
{
	DECLARE_TOOL_EVENT(EventDocumentAssetReferencesChanged_t)
};
struct EventDocumentLoaded_t
{
	DECLARE_TOOL_EVENT(EventDocumentLoaded_t)
	CMapDoc* m_pDoc = nullptr;
};
struct EventDocumentUnloaded_t
{
	DECLARE_TOOL_EVENT(EventDocumentUnloaded_t)
	CMapDoc* m_pDoc = nullptr;
};
struct EventInstanceTargetChanged_t
{
	DECLARE_TOOL_EVENT(EventInstanceTargetChanged_t)
};
struct EventMapDocumentModified_t
{
	DECLARE_TOOL_EVENT(EventMapDocumentModified_t)
};
struct EventMapFilenameChanged_t
{
	DECLARE_TOOL_EVENT(EventMapFilenameChanged_t)
	const char* m_pszFileName = nullptr;
};
struct EventMapLoadPushScope_t
{
	DECLARE_TOOL_EVENT(EventMapLoadPushScope_t)
	const char* m_pszLabel = nullptr;
};
struct EventMapLoadPopScope_t
{
	// The pop carries no label, so a listener that needs to know which scope ended must remember
	// the pushed ones.
	DECLARE_TOOL_EVENT(EventMapLoadPopScope_t)
};
struct EventMapLoadProgress_t
{
	DECLARE_TOOL_EVENT(EventMapLoadProgress_t)
	int32 m_nStage = 0;
	float m_flProgress = 0.0f;
};
struct EventNodeVisibilityChange_t
{
	DECLARE_TOOL_EVENT(EventNodeVisibilityChange_t)
	const CUtlVector<CMapNode*>* m_pShown = nullptr;
	// Separate from the shown list: a sender that sets just one leaves the other null.
	const CUtlVector<CMapNode*>* m_pHidden = nullptr;
};
struct EventObjectAddedToDocument_t
{
	DECLARE_TOOL_EVENT(EventObjectAddedToDocument_t)
	CMapWorld* m_pWorld = nullptr;
	CMapNode* m_pNode = nullptr;
};
struct EventObjectRemovedFromDocument_t
{
	DECLARE_TOOL_EVENT(EventObjectRemovedFromDocument_t)
	CMapWorld* m_pWorld = nullptr;
	CMapNode* m_pNode = nullptr;
};
struct EventProceduralObjectsUpdated_t
{
	DECLARE_TOOL_EVENT(EventProceduralObjectsUpdated_t)
	const CUtlVector<CMapNode*>* m_pNodes = nullptr;
};
struct EventCordonChange_t
{
	DECLARE_TOOL_EVENT(EventCordonChange_t)
	CMapNode* m_pCordon = nullptr;
	int32 m_nChange = 0;
};
// The world's ray-trace environment changed: an owner joined or left, or the acceleration structure was rebuilt.
struct EventRayTracingEnvironmentUpdated_t
{
	DECLARE_TOOL_EVENT(EventRayTracingEnvironmentUpdated_t)
	CMapWorld* m_pWorld = nullptr;
};
struct EventStatusBarPrompt_t
{
	DECLARE_TOOL_EVENT(EventStatusBarPrompt_t)
	const char* m_pszText = nullptr;
	int32 m_nValue = 0;
};
