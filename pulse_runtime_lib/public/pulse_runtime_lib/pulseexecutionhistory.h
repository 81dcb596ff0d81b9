// The execution history of a graph instance: the steps cursors ran, with descriptions of the nodes and cursors
// those steps refer to. Debugging tools read it from a saved instance. This runtime never appends steps itself
// (a recording host does); it marks tags, retirements and requirement results on the steps it finds.
#pragma once

#include <plinth0/bufferstring.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulseids.h>

#include <map>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class CPulseExecCursor;
struct ResourceHandleRecord_t;

struct PulseGraphExecutionHistoryEntry_t
{
	PulseCursorID_t nCursorID = -1;
	PulseDocNodeID_t nEditorID = -1;
	float flExecTime = 0.0f;
	uint32 unFlags = 0; // EPulseGraphExecutionHistoryFlag bits
	PulseSymbol_t tagName;
};

struct PulseGraphExecutionHistoryNodeDesc_t
{
	CBufferString strCellDesc;
	PulseSymbol_t strBindingName;
};

struct PulseGraphExecutionHistoryCursorDesc_t
{
	CUtlVector<PulseCursorID_t> vecAncestorCursorIDs;
	PulseDocNodeID_t nSpawnNodeID = -1;
	PulseDocNodeID_t nRetiredAtNodeID = -1;
	float flLastReferenced = 0.0f;
	int32 nLastValidEntryIdx = 0;
};

class CPulseGraphExecutionHistory
{
public:
	CPulseGraphExecutionHistory() = default;
	~CPulseGraphExecutionHistory();
	CPulseGraphExecutionHistory(const CPulseGraphExecutionHistory&) = delete;
	CPulseGraphExecutionHistory& operator=(const CPulseGraphExecutionHistory&) = delete;

	// The instance id, and the file-name part of the definition's resource name.
	void SetHistoryIdentity(PulseGraphInstanceID_t instance, const char* resourceName);
	// Deletes every entry and description; the identity stays.
	void ClearHistory();

	void MarkTagAdded(CPulseExecCursor* cursor, const char* tag);
	void MarkTagRemoved(CPulseExecCursor* cursor, const char* tag);
	// `time` is the instance clock's answer at retirement.
	void MarkCursorRetired(CPulseExecCursor* cursor, float time);
	void MarkRequirementResult(CPulseExecCursor* cursor, PulseDocNodeID_t node, bool passed);

	void SaveExecutionHistory(CKV3TransferSaveContext* context) const;
	void LoadExecutionHistory(CKV3TransferLoadContext* context);

	PulseGraphInstanceID_t m_nInstanceID = 0u;
	CUtlString m_strFileName;
	CUtlVector<PulseGraphExecutionHistoryEntry_t*> m_vecHistory;						   // owned; may hold null
	std::map<int32, PulseGraphExecutionHistoryNodeDesc_t*> m_mapCellDesc;		   // owned; values may be null
	std::map<int32, PulseGraphExecutionHistoryCursorDesc_t*> m_mapCursorDesc;	   // owned; values may be null

private:
	PulseGraphExecutionHistoryEntry_t* FindLatestEntry(const CPulseExecCursor* cursor,
		PulseGraphExecutionHistoryCursorDesc_t** desc = nullptr) const;
};

// The text after the last path separator (extension kept); "" for null.
const char* PulseFileNamePart(const char* path);
