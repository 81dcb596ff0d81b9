// The tool events of the document selection and of stored selection sets.
#pragma once

#include <mathlib/vector.h>
#include <toolutils2/tooleventdispatcher.h>

// Each struct is a plain payload for one kind of change, handed to listeners through the tool
// event dispatcher. Pointers start null and hold no reference, so an event keeps nothing alive.
class CMapSelectionSet;
class CSelection;
class ISelectionSet;

struct EventSelectionChange_t
{
	DECLARE_TOOL_EVENT(EventSelectionChange_t)
	CSelection* m_pSelection = nullptr;
};
struct EventSelectionPivotChange_t
{
	DECLARE_TOOL_EVENT(EventSelectionPivotChange_t)
	CSelection* m_pSelection = nullptr;
};
struct EventSelectionBoundsChange_t
{
	DECLARE_TOOL_EVENT(EventSelectionBoundsChange_t)
	uint64 m_nReserved = 0;
	// Neither corner has a default here, so whoever raises the event must fill both.
	Vector m_vMins;
	Vector m_vMaxs;
};
struct EventSelectionQuickHide_t
{
	DECLARE_TOOL_EVENT(EventSelectionQuickHide_t)
	CSelection* m_pSelection = nullptr;
	// True means hidden, the opposite sense to m_bVisible below; a handler shared by both events
	// must negate one.
	bool m_bHidden = false;
};
// Carries no payload, so a listener must find the affected objects elsewhere.
struct EventSelectedObjectsTransformed_t
{
	DECLARE_TOOL_EVENT(EventSelectedObjectsTransformed_t)
};

struct EventSelectionSetCreated_t
{
	DECLARE_TOOL_EVENT(EventSelectionSetCreated_t)
	CMapSelectionSet* m_pSet = nullptr;
};
struct EventSelectionSetDestroyed_t
{
	DECLARE_TOOL_EVENT(EventSelectionSetDestroyed_t)
	CMapSelectionSet* m_pSet = nullptr;
};
struct EventSelectionSetRenamed_t
{
	DECLARE_TOOL_EVENT(EventSelectionSetRenamed_t)
	CMapSelectionSet* m_pSet = nullptr;
};
struct EventSelectionSetReparented_t
{
	DECLARE_TOOL_EVENT(EventSelectionSetReparented_t)
	CMapSelectionSet* m_pSet = nullptr;
	// With both parents given, a listener can update each without remembering the earlier one.
	CMapSelectionSet* m_pOldParent = nullptr;
	CMapSelectionSet* m_pNewParent = nullptr;
};
struct EventSelectionSetContentsChanged_t
{
	DECLARE_TOOL_EVENT(EventSelectionSetContentsChanged_t)
	CMapSelectionSet* m_pSet = nullptr;
};
struct EventSelectionSetUndoRedo_t
{
	DECLARE_TOOL_EVENT(EventSelectionSetUndoRedo_t)
	CMapSelectionSet* m_pSet = nullptr;
};
struct EventSelectionSetVisibilityChange_t
{
	// Typed as the general interface, so the items may be of any selection kind.
	DECLARE_TOOL_EVENT(EventSelectionSetVisibilityChange_t)
	ISelectionSet* m_pItems = nullptr;
	bool m_bVisible = false;
};
