// The tool events of the document selection and of stored selection sets.
#pragma once

#include <mathlib/vector.h>
#include <toolutils2/tooleventdispatcher.h>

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
	Vector m_vMins;
	Vector m_vMaxs;
};
struct EventSelectionQuickHide_t
{
	DECLARE_TOOL_EVENT(EventSelectionQuickHide_t)
	CSelection* m_pSelection = nullptr;
	bool m_bHidden = false;
};
struct EventSelectedObjectsTransformed_t
{
	DECLARE_TOOL_EVENT(EventSelectedObjectsTransformed_t)
};
