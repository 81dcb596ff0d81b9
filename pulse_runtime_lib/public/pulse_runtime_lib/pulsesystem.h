// The host's Pulse system: one process-wide pointer, null in every program of this system; every caller tests it.
#pragma once

#include <plinth0/platform.h>

class CPulseValueFullType;
class CKeyValues3Context;
class KeyValues3;
class IPulseExecLog;

// An opaque-handle table: per slot, a word (bit 31 free, bits 0-30 the serial) and its record.
struct PulseOpaqueHandleRecord_t
{
	void* m_pObject = nullptr;
	const uint32* m_pIssuedHandle = nullptr;
	const CPulseValueFullType* m_pType = nullptr;
};
struct PulseOpaqueHandleSlot_t
{
	uint32 m_nSerial = 0x80000000u;
	PulseOpaqueHandleRecord_t* m_pRecord = nullptr;
};
struct PulseOpaqueHandleTable_t
{
	int32 m_nSlotCount = 0;
	PulseOpaqueHandleSlot_t* m_pSlots = nullptr;
};

// One type service of the host: the full type it derives from a given one.
class IPulseTypeService
{
public:
	virtual void ComputeType(CPulseValueFullType& out, const CPulseValueFullType& type) = 0;

protected:
	~IPulseTypeService() = default;
};
struct PulseTypeServiceTable_t
{
	int32 m_nCount = 0;
	IPulseTypeService* const* m_pServices = nullptr; // absent entries are null
};

// Where warnings and debug messages of a running graph go first.
class IPulseExecLog
{
public:
	virtual void Warning(const char* text) = 0;
	virtual void Debug(const char* text) = 0;

protected:
	~IPulseExecLog() = default;
};

// Opaque pointers to the runtime's objects (the later runtime defines them).
class CBasePulseGraphInstance;
class CPulseExecCursor;
struct CPulse_ResumePoint;

class IPulseSystem
{
public:
	virtual void RegisterGraphInstance(CBasePulseGraphInstance* instance) = 0;
	virtual void UnregisterGraphInstance(CBasePulseGraphInstance* instance) = 0;
	virtual CBasePulseGraphInstance* FindGraphInstance(uint32 instanceId) = 0;
	virtual int32 BeginCursorRun(CPulseExecCursor* cursor, void** savedState) = 0;
	virtual void EndCursorRun(CPulseExecCursor* cursor, void* savedState) = 0;
	virtual void ScheduleCursorWake(CPulseExecCursor* cursor, float delaySeconds) = 0;
	virtual void ScheduleCursorResume(CPulseExecCursor* cursor, const CPulse_ResumePoint& point) = 0;
	virtual void NotifyCursorObserver(int32 subjectCursorId, uint64 observerHandle, int32 result) = 0;
	virtual void OnCursorYieldEnded(CPulseExecCursor* cursor) = 0;
	virtual void NotifyObservableVariableChanged(const char* clockName, CBasePulseGraphInstance* instance,
		int32 variableIndex, const void* previous, const void* current) = 0;
	virtual void OnCursorInstruction(CPulseExecCursor* cursor, int32 code, int32 editorNodeId) = 0;
	virtual const void* FindBreakpoint(const void* definitionHandle, int32 editorNodeId) = 0;
	virtual IPulseExecLog* GetActiveExecLog() = 0;
	virtual void LoadCursorSystemState(CPulseExecCursor* cursor, KeyValues3* state) = 0;
	virtual void SaveCursorSystemState(CPulseExecCursor* cursor, KeyValues3* state) = 0;
	virtual void LoadSystemState(CBasePulseGraphInstance* instance, KeyValues3* state) = 0;
	virtual void SaveSystemState(CBasePulseGraphInstance* instance, KeyValues3* state) = 0;
	virtual PulseTypeServiceTable_t GetTypeServices() = 0;
	virtual const PulseOpaqueHandleTable_t* GetOpaqueHandleTable(const CPulseValueFullType& type) = 0;
	// Whether a requested wake of the cursor is still to come (with the time left); a system that cannot tell says
	// no. Dropping a wake means no OnWake follows for it.
	virtual bool IsCursorWakePending(const CPulseExecCursor* /*cursor*/, float* /*remaining*/) { return false; }
	virtual void CancelCursorWake(const CPulseExecCursor* /*cursor*/) {}

protected:
	~IPulseSystem() = default;
};

// Connected under "IPulseSystem_001"; stays null unless a host (or a test) installs one.
extern IPulseSystem* g_pPulseSystem;
inline constexpr const char* PULSE_SYSTEM_INTERFACE_VERSION = "IPulseSystem_001";

// The resource-handle utilities ("ResourceHandleUtils001"): a resource reference that reaches 0 goes to them.
// Unconnected, the last reference is dropped without a release.
class IResourceHandleService;
extern IResourceHandleService* g_pPulseResourceHandleService;

// The active execution log, or null (also without a Pulse system).
IPulseExecLog* GetActivePulseExecLog();
