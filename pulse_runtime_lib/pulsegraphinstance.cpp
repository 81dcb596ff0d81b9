// The graph instance: lifecycle, guards, entry points, variables, observable notifications and the operations on
// groups of suspended cursors.
#include <pulse_runtime_lib/pulsegraphinstance.h>

#include "pulseschematable.h"
#include "pulsesuspendedcursorindex.h"

#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/bufferstring.h>
#include <plinth0/logging.h>
#include <plinth0/plat_time.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsearray.h>
#include <pulse_runtime_lib/pulsebreakpoints.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulseentrypointcells.h>
#include <pulse_runtime_lib/pulseexecutionhistory.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <pulse_runtime_lib/pulsevaluetype.h>
#include <schemasystem/schemaregistration.h>

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <unordered_map>
#include <vector>

// Runs a loaded graph for a host: it finds the prepared definition through a resource handle,
// builds one data block from its layout, and starts cursors at the chunks named by the inflow
// cells. Variables, domain values and cell state are offsets into that block, so they exist only
// between initialisation and Shutdown. Suspended cursors are held in an ordered list, a slot map
// and an index, which must change together. Work on groups of cursors collects handles first and
// resolves each one just before use, because acting on one cursor can end or resume another.
PULSE_BEGIN_CLASS(CBasePulseGraphInstance)
static_cast<void>(sizeof(SchemaThisClass)); // a class of its own, without stored fields
SCHEMA_CLASS_FLAGS(0, SCHEMA_CF_ALLOW_ALLOC) // made by hosts, never by name
SCHEMA_END_CLASS()

// ---- loaded definitions by resource handle ----

namespace
{
// Shared by all instances, so each access to the map takes the mutex. The definitions are held as
// plain pointers and are not deleted here, so an entry has to be unbound before its definition is
// destroyed.
struct LoadedGraphs_t
{
	std::mutex m_Mutex;
	std::unordered_map<ResourceHandle_t, const CPulseGraphDef*> m_Graphs;
};
LoadedGraphs_t& LoadedGraphs()
{
	// A local static is built on first use, so binding also works while other globals are still
	// being constructed.
	static LoadedGraphs_t s_Graphs;
	return s_Graphs;
}

bool TraceEnabled()
{
	return LoggingSystem_IsChannelEnabled(GetPulseLogChannel(), LS_DETAILED);
}
} // namespace

// Binding a handle again replaces the pointer. Instances keep the handle and not the pointer, so
// they see the new definition at their next lookup.
void BindLoadedPulseGraph(ResourceHandle_t handle, const CPulseGraphDef* graph)
{
	if (!handle)
		return;
	std::lock_guard<std::mutex> lock(LoadedGraphs().m_Mutex);
	LoadedGraphs().m_Graphs[handle] = graph;
}

// Erasing a handle that was never bound does nothing. Afterwards an instance that still has the
// handle behaves as one without a graph.
void UnbindLoadedPulseGraph(ResourceHandle_t handle)
{
	std::lock_guard<std::mutex> lock(LoadedGraphs().m_Mutex);
	LoadedGraphs().m_Graphs.erase(handle);
}

const CPulseGraphDef* GetLoadedPulseGraph(ResourceHandle_t handle)
{
	if (!handle)
		return nullptr;
	// The lock covers only the map lookup. The returned pointer stays valid for as long as the
	// definition itself lives, which this function does not extend.
	std::lock_guard<std::mutex> lock(LoadedGraphs().m_Mutex);
	auto found = LoadedGraphs().m_Graphs.find(handle);
	// Only a prepared definition may run.
	return found != LoadedGraphs().m_Graphs.end() && found->second && found->second->IsPrepared() ? found->second
																								   : nullptr;
}

PulseInstanceInitContext::~PulseInstanceInitContext()
{
	// A load context lent by the caller is left alone; only one that was handed over with the flag
	// set is deleted.
	if (m_bOwnsLoadContext)
		delete m_pLoadContext;
}

// ---- the cursor side found through the Pulse system ----

IPulseCursorInstance* GetPulseCursorInstance(CBasePulseGraphInstance* instance)
{
	return instance;
}

// ---- construction and lifecycle ----

CBasePulseGraphInstance::CBasePulseGraphInstance()
	: m_pSuspendedIndex(std::make_unique<CPulseSuspendedCursorIndex>()),
	  m_pHistory(std::make_unique<CPulseGraphExecutionHistory>())
{
	LinkPulseBaseCells();
	if (TraceEnabled())
		Log_Detailed(GetPulseLogChannel(), "CBasePulseGraphInstance::CBasePulseGraphInstance( %p )\n",
			static_cast<void*>(this));
}

CBasePulseGraphInstance::~CBasePulseGraphInstance()
{
	if (TraceEnabled())
		Log_Detailed(GetPulseLogChannel(), "CBasePulseGraphInstance::~CBasePulseGraphInstance( %p )\n",
			static_cast<void*>(this));
	// Shutdown has to come first: it clears the history and finds the definition through m_hDef to
	// destruct the instance data. Only then can the history and the reference be given up.
	Shutdown(false);
	m_pHistory.reset();
	ReleaseResourceReference(g_pPulseResourceHandleUtils, m_hDef);
}

const SchemaClassBinding* CBasePulseGraphInstance::GetSchemaBinding() const
{
	return Schema_StaticBinding();
}

// InitInstance_Internal refuses a graph whose domain fails this test, and this version accepts
// BaseDomain alone.
bool CBasePulseGraphInstance::IsDomainSupported(const PulseSymbol_t& domain) const
{
	PulseSymbol_t base;
	MakePulseSymbol(base, "BaseDomain");
	return PulseSymbolEquals(domain, base);
}

PulseSymbol_t CBasePulseGraphInstance::GetDomainIdentifier()
{
	PulseSymbol_t symbol;
	MakePulseSymbol(symbol, GetDomainName());
	return symbol;
}

// The caller takes over the new cursor. The entry points here pass it straight to
// StartCursorAtEntry, which either deletes it or runs it and then calls ReleaseIfFinished.
CPulseExecCursor* CBasePulseGraphInstance::CreateCursor(CPulseExecCursor* originator)
{
	return new CPulseExecCursor(this, originator);
}

// Looked up afresh on each call, so a rebind takes effect at once and an unbound or unprepared
// definition reads as null, even in an instance that was initialised earlier.
const CPulseGraphDef* CBasePulseGraphInstance::GetGraphDef() const
{
	return GetLoadedPulseGraph(m_hDef);
}

const char* CBasePulseGraphInstance::GetResourceName() const
{
	return GetResourceHandleName(m_hDef);
}

void CBasePulseGraphInstance::SetInstanceDataSize(size_t size)
{
	// Fills the block with zero bytes without destructing what was in it, so live values must be
	// destructed before this call. Pointers into the old block must not be used afterwards.
	// Shrinking hands the memory back when Shutdown passes 0.
	m_InstanceData.assign(size, 0);
	m_InstanceData.shrink_to_fit();
}

// Returns false when no prepared definition is bound to the handle or its domain is not supported.
// The handle and id are kept even then, but the instance stays uninitialised and has no data
// block.
bool CBasePulseGraphInstance::InitInstance(ResourceHandle_t definition, PulseInstanceInitContext* context,
	PulseGraphInstanceID_t id)
{
	// Initialising a running instance again would leak its cursors and construct over live data.
	if (m_bInitialized)
		Shutdown(false);
	// The new reference is taken before the old one is released, so starting again with the same
	// definition never drops its last reference in between.
	AddResourceReference(definition);
	ReleaseResourceReference(g_pPulseResourceHandleUtils, m_hDef);
	m_hDef = definition;
	m_nInstanceID = id;
	// This must follow the assignment of m_hDef, because GetResourceName reads the name from that
	// handle.
	m_pHistory->SetHistoryIdentity(id, GetResourceName());
	return InitInstance_Internal(context, PULSE_INSTANCE_INIT_FRESH);
}

bool CBasePulseGraphInstance::InitInstance_Internal(PulseInstanceInitContext* context, PulseInstanceInitMode mode)
{
	if (TraceEnabled())
		Log_Detailed(GetPulseLogChannel(), "CBasePulseGraphInstance::InitInstance_Internal( %s; %p ) %s\n",
			mode == PULSE_INSTANCE_INIT_RELOAD ? "Reloading" : "NotReloading", static_cast<void*>(this),
			GetResourceName());
	const CPulseGraphDef* graph = GetGraphDef();
	if (!graph || !IsDomainSupported(graph->GetDomainIdentifier()))
		return false;

	// The order is fixed: the block gets its full size, the values are constructed in it, and only
	// then is loaded data written over them. Loading into raw zero bytes would treat unconstructed
	// memory as live values.
	SetInstanceDataSize(size_t(graph->GetInstanceDataLayout().m_nSize));
	graph->ConstructInstanceData(GetInstanceDataBlock());
	// Without a context the load gets five null tables and the local load context, so the same
	// call serves instances that have nothing saved.
	const KeyValues3* none[5] = {};
	CKV3TransferLoadContext localContext;
	CKV3TransferLoadContext* load = context && context->m_pLoadContext ? context->m_pLoadContext : &localContext;
	graph->LoadInstanceData(GetInstanceDataBlock(), context ? context->m_pKeyTables : none, load);

	m_bInitialized = true;
	// A reloading Shutdown leaves m_bRegistered set, so the initialisation after it does not
	// register the instance twice.
	if (!m_bRegistered && g_pPulseSystem)
	{
		g_pPulseSystem->RegisterGraphInstance(this);
		m_bRegistered = true;
	}
	if (mode == PULSE_INSTANCE_INIT_RELOAD && m_pDebugListener)
		m_pDebugListener->OnGraphReloaded(this);
	// A restored instance is ready here and does not subscribe to blackboards; fresh and reloaded
	// ones go on to do so.
	if (mode == PULSE_INSTANCE_INIT_RESTORE)
		return true;

	CUtlVector<PulseSymbol_t> blackboards;
	// Subscribes by instance id and not by pointer. Names for which GetBlackboard finds no object
	// are passed over, and that does not make the initialisation fail.
	graph->GetGameBlackboards(blackboards);
	for (const PulseSymbol_t& name : blackboards)
		if (IPulseBlackboardObject* board = GetBlackboard(name))
			board->AddObservableListener(m_nInstanceID);
	return true;
}

// Gives a registered instance with an id but no data block, so lookups of variables, domain values
// and cell state end at their empty-block test.
bool CBasePulseGraphInstance::InitInstanceWithoutGraph(PulseGraphInstanceID_t id)
{
	if (m_bInitialized)
		Shutdown(false);
	m_nInstanceID = id;
	m_bInitialized = true;
	if (!m_bRegistered && g_pPulseSystem)
	{
		g_pPulseSystem->RegisterGraphInstance(this);
		m_bRegistered = true;
	}
	return true;
}

void CBasePulseGraphInstance::Shutdown(bool reloading)
{
	// Each deletion takes the cursor out of the live list.
	const std::vector<CPulseExecCursor*> cursors = GetSuspendedCursors();
	// The loop walks a copy, since the live list changes with each deletion. Cursors go before the
	// data block, so none is left that could use values already destructed.
	for (CPulseExecCursor* cursor : cursors)
		delete cursor;
	m_SuspendedCursors.RemoveAll();
	m_SuspendedSlots.clear();
	m_pSuspendedIndex->Clear();
	m_nSuspendedHoles = 0;

	// Cursors and registration are dealt with before the initialised test, so they are also
	// cleared when the instance never finished initialising. On a reload the registration is kept
	// for the next initialisation.
	if (m_bRegistered && !reloading)
	{
		if (g_pPulseSystem)
			g_pPulseSystem->UnregisterGraphInstance(this);
		m_bRegistered = false;
	}
	if (!m_bInitialized)
		return;
	if (TraceEnabled())
		Log_Detailed(GetPulseLogChannel(), "CBasePulseGraphInstance::Shutdown( %s; %p ) %s\n",
			reloading ? "Reloading" : "NotReloading", static_cast<void*>(this), GetResourceName());
	// Only the definition knows which values lie in the block, so they must be destructed while it
	// is still bound and before the block is emptied below.
	if (const CPulseGraphDef* graph = GetGraphDef(); graph && !m_InstanceData.empty())
		graph->DestructInstanceData(GetInstanceDataBlock());
	SetInstanceDataSize(0);
	m_pHistory->ClearHistory();
	m_bInitialized = false;
}

// ---- warnings and guards ----

void CBasePulseGraphInstance::InstanceWarning(const char* format, ...) const
{
	CBufferString text;
	va_list args;
	va_start(args, format);
	text.AppendFormatV(format, args);
	va_end(args);
	// An active execution log takes the warning in place of the logging channel, so it is not
	// reported twice and the channel's level does not matter.
	if (IPulseExecLog* log = GetActivePulseExecLog())
	{
		log->Warning(text.Get());
		return;
	}
	const LoggingChannelID_t channel = GetPulseLogChannel();
	if (!LoggingSystem_IsChannelEnabled(channel, LS_WARNING))
		return;
	// The finished text goes through "%s" so that a percent sign in a graph or variable name is
	// not read as a format code.
	Log_Warning(channel, "%s", text.Get());
	Log_Warning(channel, "\n");
}

// Appends to the buffer. A poisoned instance with id 7 gives POISONED, the name part of the
// resource, and then (uid=7).
void CBasePulseGraphInstance::GetDebugName(CBufferString& out) const
{
	if (m_bPoisoned)
		out.Append("POISONED ");
	out.AppendFormat("%s (uid=%d)", PulseFileNamePart(GetResourceName()), int32(m_nInstanceID.m_Value));
}

// Warns once, as later calls return at the first test. The name is taken before the flag is set,
// so this warning lacks the POISONED prefix that later ones carry. StartCursorAtEntry refuses new
// cursors from then on; those already suspended are not removed here.
void CBasePulseGraphInstance::OnRunawayCursorCreation(CPulseExecCursor*, int32)
{
	if (m_bPoisoned)
		return;
	CBufferString name;
	GetDebugName(name);
	InstanceWarning("Probable runaway cursor creation detected! Permanently disabling this graph instance (%s)",
		name.Get());
	m_bPoisoned = true;
}

// Only reports: it neither touches the cursor nor poisons the instance, so other entry points can
// still be started.
void CBasePulseGraphInstance::OnInfiniteLoop(CPulseExecCursor*, int32 count)
{
	CBufferString name;
	GetDebugName(name);
	InstanceWarning("Probable infinite loop detected! Terminating pulse cursor after %d consecutive instructions (%s)",
		count, name.Get());
}

// ---- host hooks (the base answers none) ----

CBasePulseGraphInstance* CBasePulseGraphInstance::FindEntityGraphInstance(const CPulseVariant&)
{
	return nullptr;
}

IPulseGameBlackboard* CBasePulseGraphInstance::FindGameBlackboard(const PulseSymbol_t&)
{
	return nullptr;
}

IPulseBlackboardObject* CBasePulseGraphInstance::GetBlackboard(const PulseSymbol_t&)
{
	return nullptr;
}

float CBasePulseGraphInstance::GetCurrentTime(PulseSymbol_t* clockName)
{
	if (clockName)
		*clockName = GetPulseWellKnownNames().m_DefaultTime;
	return float(Plat_FloatTime());
}

void CBasePulseGraphInstance::FirePublicOutput(PulseRuntimeOutputIndex_t, CPulseArgumentList*)
{
}

bool CBasePulseGraphInstance::FormatValue(const KeyValues3& value, CBufferString& out)
{
	CUtlString text;
	CUtlString error;
	SaveKV3Text_NoHeader(&value, &error, &text, 12);
	out.Append(text.Get());
	return true;
}

bool CBasePulseGraphInstance::ResolveDomainValue(const CPulse_DomainValue&, void*)
{
	return false;
}

// ---- entry points ----

PulseCursorHandle CBasePulseGraphInstance::StartCursorAtEntry(PulseRuntimeChunkIndex_t chunk, PulseCursorRunArgs* args,
	CPulseExecCursor* cursor)
{
	// The method takes over the cursor in every case. A poisoned instance deletes it without
	// running it and returns an empty handle.
	if (m_bPoisoned)
	{
		CBufferString name;
		GetDebugName(name);
		InstanceWarning("Preventing new cursor (%s)", name.Get());
		delete cursor;
		return PulseCursorHandle();
	}
	if (!cursor)
		return PulseCursorHandle();
	cursor->RunCursor(chunk, 0, args);
	PulseCursorHandle handle;
	// The handle has to be made before ReleaseIfFinished, after which the cursor may no longer
	// exist. A cursor that ran to its end gives an empty handle, so a filled one means that
	// something is still waiting.
	if (cursor->IsYielded())
		handle = PulseCursorHandle::Make(cursor);
	cursor->ReleaseIfFinished();
	return handle;
}

bool CBasePulseGraphInstance::RunGraphHook(const PulseSymbol_t& hook, CPulseArgumentList* args,
	CPulseVariant* returnValue)
{
	const CPulseGraphDef* graph = GetGraphDef();
	const CPulseCell_Inflow_GraphHook* cell = graph ? FindPulseGraphHookCell(*graph, hook) : nullptr;
	// A hook without an entry chunk counts as not handled, whereas RunEventHandler returns true
	// for a handler cell without one.
	if (!cell || cell->m_EntryChunk.m_Value == -1)
		return false;
	PulseCursorRunArgs run{args, returnValue, &cell->m_RegisterMap};
	StartCursorAtEntry(cell->m_EntryChunk, &run, CreateCursor(nullptr));
	return true;
}

bool CBasePulseGraphInstance::RunEventHandler(const PulseSymbol_t& event, CPulseArgumentList* args)
{
	const CPulseGraphDef* graph = GetGraphDef();
	const CPulseCell_Inflow_EventHandler* cell = graph ? FindPulseEventHandlerCell(*graph, event) : nullptr;
	if (!cell)
		return false;
	// Finding the cell is enough for a true result; an entry chunk of -1 just means there is
	// nothing to run.
	if (cell->m_EntryChunk.m_Value != -1)
	{
		PulseCursorRunArgs run{args, nullptr, &cell->m_RegisterMap};
		StartCursorAtEntry(cell->m_EntryChunk, &run, CreateCursor(nullptr));
	}
	return true;
}

// Neither the return value nor the fact that the method was missing reaches the caller; use
// RunMethod when either matters. A null name is looked up as an empty one.
void CBasePulseGraphInstance::CallMethod(const char* method, CPulseArgumentList* args)
{
	PulseSymbol_t name;
	MakePulseSymbol(name, method ? method : "");
	CPulseVariant result;
	RunMethod(name, args, &result, nullptr);
}

// Returns 0 when the method is not in the graph and 1 when it is, even if it has no chunk or the
// instance is poisoned. outHandle is written only when StartCursorAtEntry was called, so set it
// beforehand if it will be read in any case.
int32 CBasePulseGraphInstance::RunMethod(const PulseSymbol_t& method, CPulseArgumentList* args,
	CPulseVariant* returnValue, PulseCursorHandle* outHandle)
{
	const CPulseGraphDef* graph = GetGraphDef();
	const CPulseCell_Inflow_Method* cell = graph ? FindPulseMethodCell(*graph, method) : nullptr;
	if (!cell)
		return 0;
	if (cell->m_EntryChunk.m_Value == -1)
		return 1;
	PulseCursorRunArgs run{args, returnValue, &cell->m_RegisterMap};
	const PulseCursorHandle handle = StartCursorAtEntry(cell->m_EntryChunk, &run, CreateCursor(nullptr));
	if (outHandle)
		*outHandle = handle;
	return 1;
}

// ---- variables ----

void* CBasePulseGraphInstance::GetVariableStorage(PulseRuntimeVarIndex_t var)
{
	const CPulseGraphDef* graph = GetGraphDef();
	const CPulse_Variable* record = graph ? graph->GetVariable(var) : nullptr;
	// Null covers four cases: no definition, an unknown index, a variable without an offset, and
	// an instance without a block. The write methods rely on this one test.
	if (!record || record->m_nInstanceDataOffset.m_Value == PULSE_NO_STATE_OFFSET || m_InstanceData.empty())
		return nullptr;
	return m_InstanceData.data() + record->m_nInstanceDataOffset.m_Value;
}

void* CBasePulseGraphInstance::GetDomainValueStorage(const CPulse_DomainValue& value)
{
	if (value.m_nInstanceDataOffset.m_Value == PULSE_NO_STATE_OFFSET || m_InstanceData.empty())
		return nullptr;
	return m_InstanceData.data() + value.m_nInstanceDataOffset.m_Value;
}

// The cell belongs to the definition, so whatever differs from one instance to another is kept in
// this instance's block at the cell's offset.
void* CBasePulseGraphInstance::GetCellInstanceState(const CPulseCell_Base* cell)
{
	if (!cell || cell->m_nInstanceStateOffset.m_Value == PULSE_NO_STATE_OFFSET || m_InstanceData.empty())
		return nullptr;
	return m_InstanceData.data() + cell->m_nInstanceStateOffset.m_Value;
}

bool CBasePulseGraphInstance::ReadVariable(PulseRuntimeVarIndex_t var, CPulseVariant& out)
{
	const CPulseGraphDef* graph = GetGraphDef();
	const CPulse_Variable* record = graph ? graph->GetVariable(var) : nullptr;
	return record && ReadVariableRecord(*record, out);
}

bool CBasePulseGraphInstance::ReadVariableByName(const char* name, CPulseVariant& out)
{
	const CPulseGraphDef* graph = GetGraphDef();
	return graph && ReadVariable(graph->FindVariableByName(name), out);
}

bool CBasePulseGraphInstance::ReadVariableRecord(const CPulse_Variable& var, CPulseVariant& out)
{
	if (var.m_nInstanceDataOffset.m_Value == PULSE_NO_STATE_OFFSET || m_InstanceData.empty() || !GetGraphDef())
		return false;
	out.SetValue(var.m_Type, m_InstanceData.data() + var.m_nInstanceDataOffset.m_Value);
	return true;
}

// Copies the value, so the caller keeps its own. A null value or a variable without storage is
// ignored without a warning.
void CBasePulseGraphInstance::WriteVariable(PulseRuntimeVarIndex_t var, const void* value, CPulseExecCursor* cursor)
{
	void* storage = GetVariableStorage(var);
	if (!storage || !value)
		return;
	// Storage was found, which already proves that the definition and the record exist, so neither
	// is tested again.
	const CPulse_Variable* record = GetGraphDef()->GetVariable(var);
	record->m_Type.CopyValue(value, storage);
	CheckDataBreakpoint(*record, cursor);
}

// For values the caller no longer needs. The swap leaves the variable's old value in the caller's
// storage, still constructed, so the caller must destroy it as usual.
void CBasePulseGraphInstance::WriteVariableFromDiscarded(PulseRuntimeVarIndex_t var, void* value,
	CPulseExecCursor* cursor)
{
	void* storage = GetVariableStorage(var);
	if (!storage || !value)
		return;
	const CPulse_Variable* record = GetGraphDef()->GetVariable(var);
	// The value changes hands: a text grown in a register is stored without copying it whole.
	record->m_Type.SwapValues(value, storage);
	CheckDataBreakpoint(*record, cursor);
}

void CBasePulseGraphInstance::DetachVariable(PulseRuntimeVarIndex_t var)
{
	void* storage = GetVariableStorage(var);
	if (!storage)
		return;
	const CPulseValueFullType& type = GetGraphDef()->GetVariable(var)->m_Type;
	// Destroying releases what the variable held, and constructing at once leaves a valid default
	// value, so later reads and the final destruct find a live object. No data breakpoint is
	// checked.
	type.DestroyValue(storage);
	type.ConstructValue(storage);
}

// If the variable holds A and the destination B, the swap gives A to the destination, and the
// detach then destroys B and leaves a default value. With a null destination nothing happens, and
// the variable is not reset either.
void CBasePulseGraphInstance::DetachVariableInto(PulseRuntimeVarIndex_t var, void* destination)
{
	void* storage = GetVariableStorage(var);
	if (!storage || !destination)
		return;
	// The destination's old value goes to the variable, which the detach then resets.
	GetGraphDef()->GetVariable(var)->m_Type.SwapValues(storage, destination);
	DetachVariable(var);
}

void CBasePulseGraphInstance::WriteVariableArrayElement(PulseRuntimeVarIndex_t var, const void* value, int32 index,
	CPulseExecCursor* cursor)
{
	void* storage = GetVariableStorage(var);
	if (!storage)
		return;
	const CPulse_Variable* record = GetGraphDef()->GetVariable(var);
	const CPulseValueFullType* element = record->m_Type.GetElementType();
	if (!record->m_Type.IsType(PVAL_ARRAY) || !element)
		return;
	auto** holder = static_cast<CPulseArrayBlock**>(storage);
	// The index is tested before the value, so a bad index is reported even when the value is
	// null. The warning is left pending on the cursor under its current node; without a cursor the
	// write is dropped silently.
	if (!CPulseArrayBlock::IsValidIndex(holder, index))
	{
		if (cursor)
		{
			CBufferString text;
			text.Format("Bad array index %d (array has %d elements)", index, CPulseArrayBlock::Count(holder));
			cursor->SetPendingWarning(cursor->GetFrameNodeId(cursor->GetActiveFrame()).m_Value, text.Get());
		}
		return;
	}
	if (!value)
		return;
	// This has to come before GetElement, because it may put another block behind the holder and
	// an element address taken earlier would then be stale.
	CPulseArrayBlock::MakeUnique(holder, record->m_Type);
	int32 size = 0, alignment = 1;
	element->GetStorageSize(&size, &alignment);
	element->CopyValue(value, CPulseArrayBlock::GetElement(holder, index, size));
	CheckDataBreakpoint(*record, cursor);
}

bool CBasePulseGraphInstance::GetVariableValueText(const char* name, CBufferString& out)
{
	const CPulseGraphDef* graph = GetGraphDef();
	if (!graph)
		return false;
	const PulseRuntimeVarIndex_t var = graph->FindVariableByName(name);
	const CPulse_Variable* record = graph->GetVariable(var);
	if (!record)
		return false;
	// The value goes from the variant into a KeyValues3 node and from there to text. The result of
	// the read is not tested, so true means that the variable exists, not that it has storage.
	CPulseVariant value;
	ReadVariableRecord(*record, value);
	KeyValues3 stored;
	CKV3TransferSaveContext context;
	context.PushValue(&stored);
	value.SaveToKV3(&context);
	context.PopValue();
	CUtlString text;
	CUtlString error;
	SaveKV3Text_NoHeader(&stored, &error, &text, 0);
	out.Append(text.Get());
	return true;
}

// Called after the value is stored. Without a debug listener, a Pulse system or a cursor it
// returns at once, so ordinary runs do not pay for a breakpoint lookup.
void CBasePulseGraphInstance::CheckDataBreakpoint(const CPulse_Variable& var, CPulseExecCursor* cursor)
{
	if (!m_pDebugListener || !g_pPulseSystem || !cursor)
		return;
	const auto* breakpoint =
		static_cast<const PulseBreakpoint_t*>(g_pPulseSystem->FindBreakpoint(GetDefinitionHandle(), var.m_nEditorNodeID.m_Value));
	const CPulseGraphDef* graph = GetGraphDef();
	if (!breakpoint || !graph)
		return;
	// The index is the record's distance from the start of the array, so the record must be an
	// element of this definition's m_Vars; the one three places after the first gives 3.
	const PulseRuntimeVarIndex_t index = int32(&var - graph->m_Vars.Base());
	if (!cursor->EvaluateDataBreakpoint(*breakpoint, index))
		return;
	// The break is noted at the node that is writing, not at the variable's own node, and is left
	// pending so that the current write can finish.
	const PulseDocNodeID_t node = cursor->GetFrameNodeId(cursor->GetActiveFrame());
	if (node.m_Value != -1)
		cursor->SetPendingDataBreakpoint(node.m_Value);
}

// ---- observable notifications ----

bool CBasePulseGraphInstance::OnObservableVariableChanged(int32 variable, const CPulseVariant& previous,
	const CPulseVariant& current)
{
	if (!GetGraphDef())
		return false;
	// Other instances receive this graph's resource name as the blackboard, so their references
	// must name that resource to match.
	PulseSymbol_t self;
	MakePulseSymbol(self, GetResourceName());
	bool reacted = false;
	// The list may change while listeners run.
	CUtlVector<PulseGraphInstanceID_t> listeners;
	listeners.CopyArray(m_ObservableListeners.Base(), m_ObservableListeners.Count());
	for (PulseGraphInstanceID_t id : listeners)
	{
		// Listeners are kept as ids, so one that has gone away is simply not found and is skipped.
		CBasePulseGraphInstance* other = g_pPulseSystem ? g_pPulseSystem->FindGraphInstance(id.m_Value) : nullptr;
		if (other && other->DispatchObservableChange(self, variable, previous, current))
			reacted = true;
	}
	// This instance's own cells and cursors get the same change under a default symbol instead of
	// the resource name. The call is made whether or not another instance has reacted.
	if (DispatchObservableChange(PulseSymbol_t(), variable, previous, current))
		reacted = true;
	if (m_pVariableChangeListener)
		m_pVariableChangeListener->OnObservableVariableChanged(variable);
	return reacted;
}

bool CBasePulseGraphInstance::NotifyObservableListeners(const PulseSymbol_t& blackboard, int32 variable,
	const CPulseVariant& previous, const CPulseVariant& current)
{
	return DispatchObservableChange(blackboard, variable, previous, current);
}

bool CBasePulseGraphInstance::DispatchObservableChange(const PulseSymbol_t& blackboard, int32 variable,
	const CPulseVariant& previous, const CPulseVariant& current)
{
	// Works in two steps: it starts a new cursor at each matching listener cell, then offers the
	// change to the cells in which cursors are suspended. True means that at least one of them
	// matched or reacted.
	const CPulseGraphDef* graph = GetGraphDef();
	if (!graph)
		return false;
	bool reacted = false;
	// A prepared definition keeps its listeners; only one that is not walks its cells for them.
	CUtlVector<CPulseCell_Base*> walked;
	const CUtlVector<CPulseCell_Base*>* cells = graph->GetPreparedObservableListeners();
	if (!cells)
	{
		graph->FindCellsOfClass(kPulseObservableListenerClassName, walked);
		cells = &walked;
	}
	for (CPulseCell_Base* base : *cells)
	{
		const auto* cell = dynamic_cast<const CPulseCell_Inflow_ObservableVariableListener*>(base);
		if (!cell)
			continue;
		const CPulse_BlackboardReference* reference = graph->GetBlackboardReference(cell->m_nBlackboardReference);
		// Both the blackboard and the variable id must agree; the same id on another blackboard is
		// a different variable.
		if (!reference || !PulseSymbolEquals(reference->m_BlackboardResource, blackboard) ||
			reference->m_nNodeID.m_Value != variable)
			continue;
		reacted = true;
		CPulseArgumentList args;
		args.Init(nullptr);
		args.SetSlotFromVariant("previous_value", 0, previous);
		args.SetSlotFromVariant("current_value", 1, current);
		CPulseVariant result;
		PulseCursorRunArgs run{&args, &result, &cell->m_RegisterMap};
		StartCursorAtEntry(cell->m_EntryChunk, &run, CreateCursor(nullptr));
	}
	// Gathered after the listener cells have run, so a cursor they left suspended is offered this
	// change as well.
	CUtlVector<PulseCursorHandle> handles;
	CollectCursorHandles(handles);
	for (const PulseCursorHandle& handle : handles)
	{
		// Resolved again for each handle, as the hook of an earlier cursor may have resumed or
		// ended this one.
		CPulseExecCursor* cursor = ResolveOwnCursor(handle);
		if (cursor && cursor->GetYieldingCell() &&
			GetYieldingCellHooks(cursor->GetYieldingCell()).OnObservableChanged(cursor, blackboard, variable))
			reacted = true;
	}
	return reacted;
}

// ---- suspended cursors ----

// The list keeps its order with holes where cursors left; a map finds a cursor's place, and the holes are closed
// once they outnumber the cursors, so adding and removing stay cheap with many suspended cursors.
void CBasePulseGraphInstance::AddSuspendedCursor(CPulseExecCursor* cursor)
{
	if (!cursor)
		return;
	if (m_SuspendedSlots.count(cursor))
	{
		m_pSuspendedIndex->NoteCell(cursor); // listed already, perhaps before it yielded
		return;
	}
	// AddToTail returns the place in the list, so slot numbers grow in suspension order. The rule
	// to keep is that the list entry at a cursor's slot is that cursor, and that the index holds
	// the same cursors as the map.
	m_SuspendedSlots[cursor] = m_SuspendedCursors.AddToTail(cursor);
	m_pSuspendedIndex->Add(cursor);
}

std::vector<CPulseExecCursor*> CBasePulseGraphInstance::GetSuspendedCursors() const
{
	std::vector<CPulseExecCursor*> out;
	out.reserve(m_SuspendedSlots.size());
	for (CPulseExecCursor* cursor : m_SuspendedCursors)
		if (cursor)
			out.push_back(cursor);
	return out;
}

void CBasePulseGraphInstance::RemoveSuspendedCursor(CPulseExecCursor* cursor)
{
	auto found = m_SuspendedSlots.find(cursor);
	if (found == m_SuspendedSlots.end())
		return;
	// Emptying the place instead of shifting the list keeps the slots of all other cursors
	// correct.
	m_SuspendedCursors[found->second] = nullptr;
	m_SuspendedSlots.erase(found);
	m_pSuspendedIndex->Remove(cursor);
	// Up to 16 holes are always left alone. With 10 cursors remaining the list is closed up at the
	// 17th hole, with 40 remaining at the 41st.
	if (++m_nSuspendedHoles <= 16 || m_nSuspendedHoles <= int32(m_SuspendedSlots.size()))
		return;
	// Cursors move down in place and keep their order, and writing never overtakes reading. A,
	// hole, B, hole, C becomes A, B, C with slots 0, 1 and 2, and the last two places are cut off.
	int32 kept = 0;
	for (CPulseExecCursor* live : m_SuspendedCursors)
		if (live)
		{
			m_SuspendedSlots[live] = kept;
			m_SuspendedCursors[kept++] = live;
		}
	m_SuspendedCursors.RemoveMultipleFromTail(m_SuspendedCursors.Count() - kept);
	m_nSuspendedHoles = 0;
}

// A cursor that is not listed is ignored, since the index files listed cursors only.
void CBasePulseGraphInstance::RetagSuspendedCursor(CPulseExecCursor* cursor)
{
	if (m_SuspendedSlots.count(cursor))
		m_pSuspendedIndex->Retag(cursor);
}

CPulseExecCursor* CBasePulseGraphInstance::FindSuspendedCursor(PulseCursorID_t id) const
{
	// The first in suspension order, should a loaded state have given two cursors one id; places in the list are
	// looked up only then, as every resolved handle comes through here.
	CPulseExecCursor* first = nullptr;
	int32 firstSlot = -1;
	m_pSuspendedIndex->ForEachWithId(id,
		[&](CPulseExecCursor* cursor)
		{
			if (!first)
			{
				first = cursor;
				return;
			}
			// The first cursor's slot is fetched only when a second one with the same id turns up.
			// If they sit at slots 7 and 2, the one at slot 2 is returned.
			if (firstSlot < 0)
				firstSlot = m_SuspendedSlots.at(first);
			const int32 slot = m_SuspendedSlots.at(cursor);
			if (slot < firstSlot)
				first = cursor, firstSlot = slot;
		});
	return first;
}

int32 CBasePulseGraphInstance::CountCursorsWaitingIn(const CPulseCell_BaseYieldingInflow* cell) const
{
	return m_pSuspendedIndex->CountWaitingIn(cell);
}

// Hands out handles and not pointers, so a caller can act on one cursor and still find out whether
// the next one is there.
void CBasePulseGraphInstance::CollectCursorHandles(CUtlVector<PulseCursorHandle>& out) const
{
	for (const CPulseExecCursor* cursor : m_SuspendedCursors)
		if (cursor) // not the places left by cursors that resumed
			out.AddToTail(PulseCursorHandle::Make(cursor));
}

void CBasePulseGraphInstance::CollectTaggedCursorHandles(const char* tag, const CPulseVariant& value,
	PulseDocNodeID_t excludedNode, CUtlVector<PulseCursorHandle>& out) const
{
	// The name is interned once, and only the cursors filed under the tag are tested; they come out in suspension
	// order as a walk of the whole list would give them.
	const PulseSymbol_t name = MakePulseSymbol(tag);
	const std::vector<CPulseExecCursor*>* candidates = m_pSuspendedIndex->FindTagCandidates(name, value);
	if (!candidates)
		return;
	std::vector<std::pair<int32, CPulseExecCursor*>> found;
	// The index gives candidates only, so each is tested against the actual tag and value. Cursors
	// yielded at the excluded node are left out.
	for (CPulseExecCursor* cursor : *candidates)
		if (cursor->HasTagSymbol(name, value) && !cursor->IsYieldedAtCellId(excludedNode))
			found.emplace_back(m_SuspendedSlots.at(cursor), cursor);
	// Candidates need not come in suspension order, so they are sorted by slot. No two cursors
	// share a slot, so the order is fully determined.
	std::sort(found.begin(), found.end(),
		[](const std::pair<int32, CPulseExecCursor*>& a, const std::pair<int32, CPulseExecCursor*>& b)
		{ return a.first < b.first; });
	for (const std::pair<int32, CPulseExecCursor*>& each : found)
		out.AddToTail(PulseCursorHandle::Make(each.second));
}

CPulseExecCursor* CBasePulseGraphInstance::ResolveOwnCursor(const PulseCursorHandle& handle) const
{
	// This instance's own cursors resolve without asking the Pulse system (which may be absent).
	if (handle.m_hGraph.m_nGraphID != m_nInstanceID)
		return handle.ResolveCursor();
	// The cursor must still be yielded and its token must match the handle's. Once the token has
	// changed, an old handle gives null instead of reaching a later wait of the same cursor.
	CPulseExecCursor* cursor = FindSuspendedCursor(handle.m_nCursorID);
	return cursor && cursor->IsYielded() && cursor->GetYieldToken() == handle.m_nYieldToken ? cursor : nullptr;
}

void CBasePulseGraphInstance::CancelHandles(const CUtlVector<PulseCursorHandle>& handles,
	PulseCursorCancelPriority_t priority)
{
	// Each handle is resolved just before its cancel, because cancelling one cursor may already
	// have ended another in the list.
	for (const PulseCursorHandle& handle : handles)
		if (CPulseExecCursor* cursor = ResolveOwnCursor(handle))
			cursor->RequestCancel(priority);
}

void CBasePulseGraphInstance::CancelAllCursors(PulseCursorCancelPriority_t priority)
{
	CUtlVector<PulseCursorHandle> handles;
	CollectCursorHandles(handles);
	CancelHandles(handles, priority);
}

void CBasePulseGraphInstance::CancelCursorsWithTag(const char* tag, const CPulseVariant& value,
	PulseCursorCancelPriority_t priority, PulseDocNodeID_t excludedNode)
{
	CUtlVector<PulseCursorHandle> handles;
	CollectTaggedCursorHandles(tag, value, excludedNode, handles);
	CancelHandles(handles, priority);
}

void CBasePulseGraphInstance::CollectHandlesWaitingIn(const CPulseCell_BaseYieldingInflow* cell,
	CUtlVector<PulseCursorHandle>& out) const
{
	// Only the cursors filed under the cell are looked at; they come out in suspension order, as a walk of the whole
	// list would give them.
	std::vector<std::pair<int32, CPulseExecCursor*>> found;
	// The index count is only an upper bound for the result, as each cursor must still pass the
	// IsYieldedAtCell test below.
	found.reserve(size_t(m_pSuspendedIndex->CountWaitingIn(cell)));
	m_pSuspendedIndex->ForEachWaitingIn(cell,
		[&](CPulseExecCursor* cursor)
		{
			if (cursor->IsYieldedAtCell(cell))
				found.emplace_back(m_SuspendedSlots.at(cursor), cursor);
		});
	std::sort(found.begin(), found.end(),
		[](const std::pair<int32, CPulseExecCursor*>& a, const std::pair<int32, CPulseExecCursor*>& b)
		{ return a.first < b.first; });
	for (const std::pair<int32, CPulseExecCursor*>& each : found)
		out.AddToTail(PulseCursorHandle::Make(each.second));
}

void CBasePulseGraphInstance::CancelCursorsWaitingIn(const CPulseCell_BaseYieldingInflow* cell,
	PulseCursorCancelPriority_t priority)
{
	CUtlVector<PulseCursorHandle> handles;
	CollectHandlesWaitingIn(cell, handles);
	CancelHandles(handles, priority);
}

void CBasePulseGraphInstance::ResumeCursorsWaitingIn(const CPulseCell_BaseYieldingInflow* cell,
	PulseCursorExecResult_t result, const CPulse_ResumePoint& resumeAt)
{
	// The waiting cursors are fixed before the first one resumes. One that begins to wait in this
	// cell during the loop is not in the list and stays until the next call.
	CUtlVector<PulseCursorHandle> handles;
	CollectHandlesWaitingIn(cell, handles);
	for (const PulseCursorHandle& handle : handles)
		if (CPulseExecCursor* cursor = ResolveOwnCursor(handle))
			cursor->CompleteYield(result, resumeAt, nullptr);
}

// ---- execution history ----

void CBasePulseGraphInstance::MarkCursorRetired(CPulseExecCursor* cursor)
{
	// The retirement is stamped with the instance's own clock; null is passed because the clock's
	// name is not needed.
	m_pHistory->MarkCursorRetired(cursor, GetCurrentTime(nullptr));
}

void CBasePulseGraphInstance::MarkTagAdded(CPulseExecCursor* cursor, const char* tag)
{
	// The history lives from construction until after Shutdown in the destructor, so these
	// forwarding methods need no null test even while cursors are being deleted.
	m_pHistory->MarkTagAdded(cursor, tag);
}

void CBasePulseGraphInstance::MarkTagRemoved(CPulseExecCursor* cursor, const char* tag)
{
	m_pHistory->MarkTagRemoved(cursor, tag);
}

void CBasePulseGraphInstance::MarkRequirementResult(CPulseExecCursor* cursor, PulseDocNodeID_t node, bool passed)
{
	m_pHistory->MarkRequirementResult(cursor, node, passed);
}
