/*
 * Stores, describes and looks up the cells at which a graph can be entered: methods, event
 * handlers, graph hooks, entity outputs and variable listeners. The shared base carries the entry
 * chunk and the register map, and each derived Save and Load handles those first and its own
 * members after. Methods, event handlers and hooks can be found by name, through an index prepared
 * on the graph or else by a scan over its cells. CollectPulseEntryCells lists these named entries
 * with the same class test as the scan. Methods and entity output handlers also append entries
 * that describe the graph's interface.
 */
#include <pulse_runtime_lib/pulseentrypointcells.h>

#include "pulsecellbindinghelpers.h"
#include "pulseschematable.h"

#include <plinth0/bufferstring.h>
#include <pulse_runtime_lib/pulsekv3.h>
#include <schemasystem/schemaregistration.h>
#include <schemasystem/schemasystem.h>

// The schema bases matter beyond storage: the entry lookups below follow a cell's binding through
// its first bases to decide what kind of entry it is.
PULSE_BEGIN_CLASS(CPulseCell_Inflow_BaseEntrypoint)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_CLASS_FLAGS(0, SCHEMA_CF_ALLOW_ALLOC) // abstract: only its derived cells are made
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_Inflow_Method)
SCHEMA_BASE(CPulseCell_Inflow_BaseEntrypoint)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_Inflow_EventHandler)
SCHEMA_BASE(CPulseCell_Inflow_BaseEntrypoint)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_Inflow_GraphHook)
SCHEMA_BASE(CPulseCell_Inflow_BaseEntrypoint)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_Inflow_EntOutputHandler)
SCHEMA_BASE(CPulseCell_Inflow_BaseEntrypoint)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_Inflow_ObservableVariableListener)
SCHEMA_BASE(CPulseCell_Inflow_BaseEntrypoint)
SCHEMA_END_CLASS()

using namespace pulsecells;

namespace
{
// A hook object may map an event or hook name to another.
void TranslateEntryName(PulseSymbol_t& name)
{
	// Without a hook object, or when it returns null for a name, the stored name stays. The cell
	// holds the mapped name from here on, so a later Save writes the mapped name too.
	if (!g_pPulseTypeHooks)
		return;
	if (const char* mapped = g_pPulseTypeHooks->MapEntryPointName(name.Get() ? name.Get() : ""))
		MakePulseSymbol(name, mapped);
}

const char* Text(const PulseSymbol_t& symbol)
{
	// Null must not reach a %s format, so an unset symbol is printed as empty text.
	return symbol.Get() ? symbol.Get() : "";
}
} // namespace

// ---- the base ----

void CPulseCell_Inflow_BaseEntrypoint::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseFlow::Save(context);
	context->SaveMemberInt32("m_EntryChunk", m_EntryChunk.m_Value);
	SaveRegisterMap(&m_RegisterMap, "m_RegisterMap", context);
}

void CPulseCell_Inflow_BaseEntrypoint::LoadEntryMembers(CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults)
{
	// Kept apart from Load so that a derived Load can pass in the defaults scope made from its own
	// object. Base and derived members then share one scope.
	LoadBaseMembers(context, defaults);
	context->LoadMemberInt32WithDefault("m_EntryChunk", defaults, &m_EntryChunk.m_Value);
	// Reset first, so a map that is null, of the wrong type or nested too deep leaves an empty map
	// behind and not the previous one.
	m_RegisterMap = PulseRegisterMap_t();
	bool pushed = false;
	const KeyValues3* map = context->BeginMember("m_RegisterMap", defaults, &pushed);
	if (map && map->IsTable())
	{
		// LoadRegisterMap is handed the context but no value, so the map must be the pushed value
		// while it runs. The pop follows whether or not the depth check passed.
		context->PushValue(const_cast<KeyValues3*>(map));
		if (context->CheckDepth())
			LoadRegisterMap(m_RegisterMap, context);
		context->PopValue();
	}
	else if (map && !map->IsNull())
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(map->GetType()));
	context->EndMember(pushed);
}

void CPulseCell_Inflow_BaseEntrypoint::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadEntryMembers(context, &defaults);
}

void CPulseCell_Inflow_BaseEntrypoint::AppendEntryText(CBufferString& out) const
{
	// Adds to the text that the caller has already written. A method named Open with entry chunk 2
	// reads CPulseCell_Inflow_Method 'Open' --> Chunk2: and then the register map.
	out.AppendFormat("Chunk%d: ", m_EntryChunk.m_Value);
	DescribeRegisterMap(out, m_RegisterMap);
}

// ---- method ----

void CPulseCell_Inflow_Method::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_Inflow_BaseEntrypoint::Save(context);
	SaveSymbolMember("m_MethodName", m_MethodName, context);
	context->SaveMemberString("m_Description", m_Description.Get() ? m_Description.Get() : "");
	context->SaveMemberBool("m_bIsPublic", m_bIsPublic);
	SaveTypeMember("m_ReturnType", m_ReturnType, context);
	SaveMethodArgsMember("m_Args", m_Args, context);
}

void CPulseCell_Inflow_Method::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadEntryMembers(context, &defaults);
	LoadSymbolMember("m_MethodName", m_MethodName, context, &defaults);
	context->LoadMemberStringWithDefault("m_Description", &defaults, &m_Description);
	context->LoadMemberBoolWithDefault("m_bIsPublic", &defaults, &m_bIsPublic);
	LoadTypeMember("m_ReturnType", m_ReturnType, context, &defaults);
	LoadMethodArgsMember("m_Args", m_Args, context, &defaults);
}

void CPulseCell_Inflow_Method::GetDebugDescription(const CPulseGraphDef*, CBufferString& out) const
{
	out.Format("CPulseCell_Inflow_Method '%s' --> ", Text(m_MethodName));
	AppendEntryText(out);
}

void CPulseCell_Inflow_Method::AddGraphInterfaceEntries(CUtlVector<PulseGraphInterfaceEntry_t>& entries) const
{
	// The reference is good only until entries grows again, so nothing else may be appended to
	// that vector while this entry is being filled in.
	PulseGraphInterfaceEntry_t& entry = entries[entries.AddToTail()];
	entry.m_nKind = 0;
	CopyPulseSymbol(entry.m_Name, m_MethodName);
	// Borrowed from the cell's own string, as are the argument descriptions below. The entry must
	// therefore not be read after the cell is destroyed or its description changes.
	entry.m_pszDescription = m_Description.Get() ? m_Description.Get() : "";
	entry.m_ReturnType = m_ReturnType;
	entry.m_bIsPublic = m_bIsPublic;
	entry.m_nEditorNodeID = m_nEditorNodeID;
	for (int32 i = 0; i < m_Args.Count(); ++i)
	{
		// Fetched anew in each round, because adding an argument can move the earlier ones in
		// memory.
		PulseGraphInterfaceEntry_t::Arg_t& arg = entry.m_Args[entry.m_Args.AddToTail()];
		arg.m_Name.Set(m_Args[i].m_Name.Get() ? m_Args[i].m_Name.Get() : "");
		arg.m_pszDescription = m_Args[i].m_Description.Get() ? m_Args[i].m_Description.Get() : "";
		arg.m_Type = m_Args[i].m_Type;
	}
}

// ---- event handler and graph hook ----

void CPulseCell_Inflow_EventHandler::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_Inflow_BaseEntrypoint::Save(context);
	SaveSymbolMember("m_EventName", m_EventName, context);
}

void CPulseCell_Inflow_EventHandler::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadEntryMembers(context, &defaults);
	LoadSymbolMember("m_EventName", m_EventName, context, &defaults);
	// Has to follow the symbol load, since it rewrites the name just read. Method names and entity
	// output names are kept as stored.
	TranslateEntryName(m_EventName);
}

void CPulseCell_Inflow_EventHandler::GetDebugDescription(const CPulseGraphDef*, CBufferString& out) const
{
	out.Format("CPulseCell_Inflow_EventHandler '%s' --> ", Text(m_EventName));
	AppendEntryText(out);
}

void CPulseCell_Inflow_GraphHook::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_Inflow_BaseEntrypoint::Save(context);
	SaveSymbolMember("m_HookName", m_HookName, context);
}

void CPulseCell_Inflow_GraphHook::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadEntryMembers(context, &defaults);
	LoadSymbolMember("m_HookName", m_HookName, context, &defaults);
	// As with events, the scan in FindEntry compares against the mapped name, so a caller has to
	// ask for that one.
	TranslateEntryName(m_HookName);
}

void CPulseCell_Inflow_GraphHook::GetDebugDescription(const CPulseGraphDef*, CBufferString& out) const
{
	out.Format("CPulseCell_Inflow_GraphHook '%s' --> ", Text(m_HookName));
	AppendEntryText(out);
}

// ---- entity output handler ----

void CPulseCell_Inflow_EntOutputHandler::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_Inflow_BaseEntrypoint::Save(context);
	SaveSymbolMember("m_SourceEntity", m_SourceEntity, context);
	SaveSymbolMember("m_SourceOutput", m_SourceOutput, context);
	SaveTypeMember("m_ExpectedParamType", m_ExpectedParamType, context);
}

void CPulseCell_Inflow_EntOutputHandler::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadEntryMembers(context, &defaults);
	LoadSymbolMember("m_SourceEntity", m_SourceEntity, context, &defaults);
	LoadSymbolMember("m_SourceOutput", m_SourceOutput, context, &defaults);
	LoadTypeMember("m_ExpectedParamType", m_ExpectedParamType, context, &defaults);
}

void CPulseCell_Inflow_EntOutputHandler::GetDebugDescription(const CPulseGraphDef*, CBufferString& out) const
{
	out.Format("CPulseCell_Inflow_EntOutputHandler '%s'.'%s' --> ", Text(m_SourceEntity), Text(m_SourceOutput));
	AppendEntryText(out);
}

void CPulseCell_Inflow_EntOutputHandler::AddGraphInterfaceEntries(CUtlVector<PulseGraphInterfaceEntry_t>& entries) const
{
	PulseGraphInterfaceEntry_t& entry = entries[entries.AddToTail()];
	entry.m_nKind = 4;
	CBufferString name;
	// Source entity door and output OnOpen give door::OnOpen (Entity Output Handler). The same
	// text serves as name and description, while the two parts are also kept separately in the
	// fields set below.
	name.Format("%s::%s (Entity Output Handler)", Text(m_SourceEntity), Text(m_SourceOutput));
	// The interned text outlives the entry, so the description can point at it.
	entry.m_pszDescription = MakePulseSymbol(entry.m_Name, name.Get());
	entry.m_nEditorNodeID = m_nEditorNodeID;
	CopyPulseSymbol(entry.m_SourceEntity, m_SourceEntity);
	CopyPulseSymbol(entry.m_SourceOutput, m_SourceOutput);
}

// ---- observable-variable listener ----

void CPulseCell_Inflow_ObservableVariableListener::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_Inflow_BaseEntrypoint::Save(context);
	// Widened to 32 bits for storage. Load brings it back into the 16-bit field through
	// KV3ToInt16.
	context->SaveMemberInt32("m_nBlackboardReference", int32(m_nBlackboardReference.m_Value));
	context->SaveMemberBool("m_bSelfReference", m_bSelfReference);
}

void CPulseCell_Inflow_ObservableVariableListener::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadEntryMembers(context, &defaults);
	// A short index like the others: a stored number that does not fit is narrowed with the cast report.
	bool pushed = false;
	// Opened by hand because the 32-bit load helper cannot write to a 16-bit field. EndMember has
	// to run even when no value was found.
	if (const KeyValues3* value = context->BeginMember("m_nBlackboardReference", &defaults, &pushed))
		KV3ToInt16(context, *value, &m_nBlackboardReference.m_Value);
	context->EndMember(pushed);
	context->LoadMemberBoolWithDefault("m_bSelfReference", &defaults, &m_bSelfReference);
}

void CPulseCell_Inflow_ObservableVariableListener::GetDebugDescription(const CPulseGraphDef* graph,
	CBufferString& out) const
{
	// The graph may be null and the reference may not resolve, so each part of the text has its
	// own fallback. Self reference wins over the resource name, but node name and id still come
	// from the reference when there is one. With no graph and m_bSelfReference set, the text
	// begins CPulseCell_Inflow_ObservableVariableListener 'self'.' (0)' -->.
	const CPulse_BlackboardReference* reference =
		graph ? graph->GetBlackboardReference(m_nBlackboardReference) : nullptr;
	const char* board = m_bSelfReference ? "self" : reference ? Text(reference->m_BlackboardResource) : "";
	const char* node = reference && reference->m_NodeName.IsValid() ? reference->m_NodeName.Get() : "";
	const uint32 id = reference ? uint32(reference->m_nNodeID.m_Value) : 0u;
	out.Format("CPulseCell_Inflow_ObservableVariableListener '%s'.'%s (%u)' --> ", board, node, id);
	AppendEntryText(out);
}

// ---- lookups ----

namespace
{
struct EntryKindInfo_t
{
	// Searched for in the type scope by this exact text, so it has to match the name under which
	// the class is registered.
	const char* m_pszClassName;
	// The cell's name, or null when it is not of the kind's class after all.
	const PulseSymbol_t* (*m_pfnName)(const CPulseCell_Base& cell);
};

// The member to read is a template argument, so each kind gets a plain function that fits
// m_pfnName. The returned pointer refers into the cell and is valid no longer than the cell is.
template <class Cell, const PulseSymbol_t Cell::*Name>
const PulseSymbol_t* EntryName(const CPulseCell_Base& cell)
{
	const auto* entry = dynamic_cast<const Cell*>(&cell);
	return entry ? &(entry->*Name) : nullptr;
}

// Indexed by PulseEntryKind_t, so the rows must stay in the order of that enum's values.
const EntryKindInfo_t kEntryKinds[PULSE_ENTRY_KIND_COUNT] = {
	{"CPulseCell_Inflow_Method", &EntryName<CPulseCell_Inflow_Method, &CPulseCell_Inflow_Method::m_MethodName>},
	{"CPulseCell_Inflow_EventHandler",
		&EntryName<CPulseCell_Inflow_EventHandler, &CPulseCell_Inflow_EventHandler::m_EventName>},
	{"CPulseCell_Inflow_GraphHook", &EntryName<CPulseCell_Inflow_GraphHook, &CPulseCell_Inflow_GraphHook::m_HookName>},
};

// Whether cells are of an entry kind's class. The class is looked up by name once for each type scope met (every
// cell of one module shares one), not once per cell.
class CEntryClassTest
{
public:
	explicit CEntryClassTest(PulseEntryKind_t kind) : m_nKind(kind) {}

	// The cell's name when it is of the kind, else null.
	const PulseSymbol_t* NameOf(const CPulseCell_Base& cell)
	{
		const SchemaClassBinding* own = cell.GetSchemaBinding();
		// A binding without a scope of its own is treated as belonging to the global one.
		const CSchemaSystemTypeScope* scope = own->m_pTypeScope ? own->m_pTypeScope : SchemaSystem()->GlobalTypeScope();
		// A failed lookup is remembered as well: m_pTarget stays null and further cells of this
		// scope are refused without a new search. Only the latest scope is kept, so cells that
		// alternate between two scopes cause a lookup at each change.
		if (scope != m_pScope)
		{
			m_pScope = scope;
			m_pTarget = scope->FindDeclaredClass(kEntryKinds[m_nKind].m_pszClassName);
		}
		// The schema test comes first, and the dynamic_cast inside m_pfnName then confirms the C++
		// type. Either can turn the cell down, so callers must expect null.
		if (!m_pTarget || !own->IsDerivedFromFirstBases(m_pTarget))
			return nullptr;
		return kEntryKinds[m_nKind].m_pfnName(cell);
	}

private:
	PulseEntryKind_t m_nKind;
	const CSchemaSystemTypeScope* m_pScope = nullptr;
	const SchemaClassBinding* m_pTarget = nullptr;
};

template <class Cell>
const Cell* FindEntry(const CPulseGraphDef& graph, PulseEntryKind_t kind, const PulseSymbol_t& name)
{
	bool prepared = false;
	// Once the graph reports a prepared index, its answer is final: null then means that there is
	// no such entry, and no scan is tried.
	CPulseCell_Base* indexed = graph.FindPreparedEntryCell(kind, name, &prepared);
	if (prepared)
		return indexed ? dynamic_cast<const Cell*>(indexed) : nullptr;
	CEntryClassTest test(kind);
	// Cells are walked in order and the first match wins, so of two methods with the same name at
	// cells 3 and 8, the one at 3 is returned. Null slots are skipped.
	for (const CPulseCell_Base* cell : graph.m_Cells)
	{
		if (!cell)
			continue;
		const PulseSymbol_t* own = test.NameOf(*cell);
		if (own && PulseSymbolEquals(*own, name))
			return dynamic_cast<const Cell*>(cell);
	}
	return nullptr;
}
} // namespace

void CollectPulseEntryCells(const CUtlVector<CPulseCell_Base*>& cells, CUtlVector<PulseEntryCellRecord_t>& out)
{
	// The loop below records its own counter as the kind, while each test uses the kind given
	// here, so the tests must be listed in enum order. They live outside the cell loop to carry
	// their cached class lookup from one cell to the next.
	CEntryClassTest tests[PULSE_ENTRY_KIND_COUNT] = {
		CEntryClassTest(PULSE_ENTRY_METHOD), CEntryClassTest(PULSE_ENTRY_EVENT_HANDLER),
		CEntryClassTest(PULSE_ENTRY_GRAPH_HOOK)};
	for (int32 i = 0; i < cells.Count(); ++i)
	{
		if (!cells[i])
			continue;
		// Each match is recorded, duplicate names included. The index counts null slots too: for a
		// null, a method A and a hook B, the records carry indices 1 and 2.
		for (int32 kind = 0; kind < PULSE_ENTRY_KIND_COUNT; ++kind)
			if (const PulseSymbol_t* name = tests[kind].NameOf(*cells[i]))
				out.AddToTail(PulseEntryCellRecord_t{PulseEntryKind_t(kind), *name, i});
	}
}

const CPulseCell_Inflow_Method* FindPulseMethodCell(const CPulseGraphDef& graph, const PulseSymbol_t& name)
{
	// Class and kind are passed separately and must belong together, because a cell that matches
	// the kind but not the class is returned as null. The result points to a cell of the graph and
	// is not a copy.
	return FindEntry<CPulseCell_Inflow_Method>(graph, PULSE_ENTRY_METHOD, name);
}

const CPulseCell_Inflow_EventHandler* FindPulseEventHandlerCell(const CPulseGraphDef& graph, const PulseSymbol_t& name)
{
	return FindEntry<CPulseCell_Inflow_EventHandler>(graph, PULSE_ENTRY_EVENT_HANDLER, name);
}

const CPulseCell_Inflow_GraphHook* FindPulseGraphHookCell(const CPulseGraphDef& graph, const PulseSymbol_t& name)
{
	return FindEntry<CPulseCell_Inflow_GraphHook>(graph, PULSE_ENTRY_GRAPH_HOOK, name);
}
