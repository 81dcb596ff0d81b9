/*
 * Implements the shared behavior of graph cells and their trip to and from KeyValues3. Loading
 * takes the class name from "_class", makes an instance through its schema binding and calls its
 * Load, which fills absent members from a table of class defaults. That table comes from saving a
 * newly made instance, so Save and Load of a class must agree on member names. The tables are
 * built on first use and kept in a cache guarded by a mutex.
 */
#include <pulse_runtime_lib/pulsecell.h>

#include "pulseschematable.h"

#include <keyvalues3/kv3schematransfer.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/bufferstring.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <schemasystem/schemaregistration.h>
#include <schemasystem/schemasystem.h>

#include <map>
#include <memory>
#include <mutex>

// Names the class that takes over when a stored "_class" has no schema. CPulseCell_Unknown keeps
// the stored keys, so loading and saving such a graph does not lose them.
PULSE_BEGIN_CLASS(CPulseCell_Base)
SCHEMA_CLASS_METADATA(SCHEMA_META(kKV3TransferFallbackClassKey, "CPulseCell_Unknown"))
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_BaseFlow)
SCHEMA_BASE(CPulseCell_Base)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_BaseValue)
SCHEMA_BASE(CPulseCell_Base)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_BaseRequirement)
SCHEMA_BASE(CPulseCell_Base)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_BaseYieldingInflow)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_CLASS_FLAGS(0, SCHEMA_CF_ALLOW_ALLOC) // abstract: only its derived cells are made
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_BaseLerp)
SCHEMA_BASE(CPulseCell_BaseYieldingInflow)
SCHEMA_CLASS_FLAGS(0, SCHEMA_CF_ALLOW_ALLOC) // abstract: only its derived cells are made
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_Unknown)
SCHEMA_BASE(CPulseCell_Base)
SCHEMA_END_CLASS()

namespace
{
// A cell behind an object made through its class binding (the cell base need not start the object).
CPulseCell_Base* AsCell(const SchemaClassBinding* binding, void* object)
{
	// A base offset of 8, for example, puts the cell 8 bytes into the object. A negative offset
	// means the class has no cell base.
	const int32 offset = binding->FindBaseOffset(CPulseCell_Base::Schema_StaticBinding());
	return offset < 0 ? nullptr : reinterpret_cast<CPulseCell_Base*>(static_cast<char*>(object) + offset);
}

// An entry with a null m_pTable records that the class was tried and gave no cell, so it is not
// tried again.
struct CellDefaults_t
{
	std::unique_ptr<KeyValues3> m_pTable;
};
} // namespace

// Returns the cached defaults of a class, or null when no instance can be made. The cache owns the
// table; callers must not free or change it.
const KeyValues3* GetPulseCellClassDefaults(const SchemaClassBinding* binding)
{
	static std::mutex s_Mutex;
	static std::map<const SchemaClassBinding*, CellDefaults_t> s_Tables;
	if (!binding)
		return nullptr;
	// Held while the instance is made and saved below. The mutex is not recursive, so a cell's
	// constructor and Save must not ask for class defaults.
	std::lock_guard<std::mutex> lock(s_Mutex);
	auto found = s_Tables.find(binding);
	if (found != s_Tables.end())
		return found->second.m_pTable.get();

	// Inserted before the attempt, so a failure is cached too. Map entries keep their address when
	// others are added, which keeps this reference and the returned pointers valid.
	CellDefaults_t& entry = s_Tables[binding];
	// Abstract cell bases, and cells that cannot be made, have no table.
	void* object = binding->TryCreateInstance();
	if (!object)
		return nullptr;
	if (const CPulseCell_Base* cell = AsCell(binding, object))
	{
		entry.m_pTable = std::make_unique<KeyValues3>();
		CKV3TransferSaveContext context;
		context.PushValue(entry.m_pTable.get());
		SavePulseCellToKV3(*cell, &context);
		// A failed save leaves a null table rather than a partly filled one.
		context.PopValue();
		if (!context.IsOk())
			entry.m_pTable->SetToNull();
	}
	// Takes the object as it was created, not the cell pointer, which may lie at an offset inside
	// it.
	binding->DestroyInstance(object);
	return entry.m_pTable.get();
}

// Separate from Load so that a derived class can supply a different defaults table, as
// CPulseCell_Unknown does.
void CPulseCell_Base::LoadBaseMembers(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	context->LoadMemberInt32WithDefault("m_nEditorNodeID", defaults, &m_nEditorNodeID.m_Value);
}

void CPulseCell_Base::Save(CKV3TransferSaveContext* context) const
{
	context->SaveMemberInt32("m_nEditorNodeID", m_nEditorNodeID.m_Value);
}

void CPulseCell_Base::Load(CKV3TransferLoadContext* context)
{
	// The cast only satisfies the scope's constructor; the cached table is shared and is to be
	// read, not written.
	KV3TransferScope defaults(const_cast<KeyValues3*>(GetPulseCellClassDefaults(GetSchemaBinding())), nullptr);
	LoadBaseMembers(context, &defaults);
}

void CPulseCell_Base::GetDebugDescription(const CPulseGraphDef* /*graph*/, CBufferString& out) const
{
	out.Set(GetSchemaBinding()->m_pszName);
}

bool CPulseCell_Base::IsSchemaClass(const char* className) const
{
	const SchemaClassBinding* own = GetSchemaBinding();
	CSchemaSystemTypeScope* scope = own->m_pTypeScope ? own->m_pTypeScope : SchemaSystem()->GlobalTypeScope();
	// The name is resolved in the cell's own type scope, or in the global one when it has none. A
	// null or undeclared name gives false.
	const SchemaClassBinding* target = scope->FindDeclaredClass(className ? className : "");
	return target && own->IsDerivedFromFirstBases(target);
}

void CPulseCell_Base::AddGraphInterfaceEntries(CUtlVector<PulseGraphInterfaceEntry_t>& /*entries*/) const
{
}

// Cells that keep nothing per instance inherit these four empty hooks. A cell that constructs
// something in state needs a matching DestructInstanceState.
void CPulseCell_Base::ConstructInstanceState(void* /*state*/) const
{
}

void CPulseCell_Base::DestructInstanceState(void* /*state*/) const
{
}

void CPulseCell_Base::LoadInstanceState(void* /*state*/, const KeyValues3& /*value*/) const
{
}

void CPulseCell_Base::SaveInstanceState(const void* /*state*/, KeyValues3* /*value*/) const
{
}

void CPulseCell_BaseLerp::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseYieldingInflow::Save(context);
	KeyValues3* member = context->CreateMember("m_WakeResume");
	if (!member)
		return;
	member->SetToEmptyTable();
	context->PushValue(member);
	// Tested after the push, so both outcomes share the PopValue below. A member nested too deeply
	// is written as null, which Load reads as no stored connection.
	if (context->CheckDepth())
		SaveOutflowConnection(m_WakeResume, context);
	else
		member->SetToNull();
	context->PopValue();
}

void CPulseCell_BaseLerp::Load(CKV3TransferLoadContext* context)
{
	CPulseCell_BaseYieldingInflow::Load(context);
	// Reset first, so a null member leaves a fresh resume point and not the value from an earlier
	// load.
	m_WakeResume = CPulse_ResumePoint();
	KV3TransferScope defaults(const_cast<KeyValues3*>(GetPulseCellClassDefaults(GetSchemaBinding())), nullptr);
	bool pushed;
	// The value may come from the class defaults. Whatever BeginMember reports in pushed has to
	// reach EndMember, or the member path would get out of step.
	const KeyValues3* member = context->BeginMember("m_WakeResume", &defaults, &pushed);
	if (!member->IsNull())
	{
		context->PushValue(const_cast<KeyValues3*>(member));
		if (context->CheckDepth())
			LoadOutflowConnection(m_WakeResume, context);
		context->PopValue();
	}
	context->EndMember(pushed);
}

void CPulseCell_Unknown::Load(CKV3TransferLoadContext* context)
{
	KV3TransferScope defaults(
		const_cast<KeyValues3*>(GetPulseCellClassDefaults(CPulseCell_Base::Schema_StaticBinding())), nullptr);
	LoadBaseMembers(context, &defaults);
	// Keeps the whole stored value, base members included, for Save to write back.
	const KeyValues3* stored = context->GetCurrentValue();
	if (stored)
		m_UnknownKeys.CopyFrom(*stored);
	else
		m_UnknownKeys.SetToNull();
	const LoggingChannelID_t channel = GetPulseLogChannel();
	if (LoggingSystem_IsChannelEnabled(channel, LS_WARNING))
	{
		const char* className = m_UnknownKeys.IsTable() ? m_UnknownKeys.GetMemberString("_class", "") : "";
		LoggingSystem_Log(channel, LS_WARNING, "Missing cell schema '%s', replacing with 'CPulseCell_Unknown'\n",
			className);
	}
}

void CPulseCell_Unknown::Save(CKV3TransferSaveContext* context) const
{
	// Takes effect only when no table was kept; otherwise the copy below replaces it, and a
	// changed m_nEditorNodeID is not written.
	CPulseCell_Base::Save(context);
	// What was stored comes back out unchanged, its "_class" included.
	if (m_UnknownKeys.IsTable())
		if (KeyValues3* out = context->GetCurrentValue())
			out->CopyFrom(m_UnknownKeys);
}

// Makes and loads the cell described by the context's current value. A missing or null value gives
// null without an error; every other failure is reported to the context. The new cell belongs to
// the caller.
CPulseCell_Base* CreatePulseCellFromKV3(CKV3TransferLoadContext* context)
{
	KeyValues3* stored = context->GetCurrentValue();
	if (!stored || stored->IsNull())
		return nullptr;
	// A value that is not a table yields an empty name and so ends in the missing key error.
	const char* className = stored->IsTable() ? stored->GetMemberString("_class", "") : "";
	if (!className || !*className)
	{
		ReportTransferError(context, "Tried to load a polymorphic pointer with no '%s' key", "_class");
		return nullptr;
	}
	const SchemaClassBinding* binding =
		ResolveKV3PolymorphicClass(CPulseCell_Base::Schema_StaticBinding(), className, nullptr);
	// Also refuses the abstract bases above, whose SCHEMA_CF_ALLOW_ALLOC flag is cleared.
	if (!binding || !binding->AllowsAllocation())
	{
		ReportTransferError(context, "Failed to allocate an instance of class '%s'", className);
		return nullptr;
	}
	// Tested before anything is created, so AsCell below cannot return null and no object has to
	// be destroyed on this path.
	if (binding->FindBaseOffset(CPulseCell_Base::Schema_StaticBinding()) < 0)
	{
		ReportTransferError(context, "Class '%s' is not derived from '%s'", className, "CPulseCell_Base");
		return nullptr;
	}
	// The file names the class: one that may still not be made (its alignment, say) is refused, not fatal.
	void* object = binding->TryCreateInstance();
	if (!object)
	{
		ReportTransferError(context, "Failed to allocate an instance of class '%s'", className);
		return nullptr;
	}
	CPulseCell_Base* cell = AsCell(binding, object);
	// Load returns no status: the cell is handed back even if some members failed, and the context
	// holds the errors.
	cell->Load(context);
	return cell;
}

void SavePulseCellToKV3(const CPulseCell_Base& cell, CKV3TransferSaveContext* context)
{
	KeyValues3* out = context->GetCurrentValue();
	// Must come before Save, which adds its members to the table prepared here. For a
	// CPulseCell_Unknown with kept keys, the class name written here gives way to the stored one.
	context->PrepareClassTable(out, CKV3TransferSaveContext::CLASS_KIND_POLYMORPHIC, cell.GetClassNameText());
	cell.Save(context);
}
