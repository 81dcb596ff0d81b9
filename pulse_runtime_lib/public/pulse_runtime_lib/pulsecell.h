// Cells: the run-time objects behind graph nodes with configuration or behaviour of their own. A cell holds
// configuration only and is shared by every instance of its graph; per-instance state lives in the instance's
// block at the cell's offset, per-cursor state in the cursor's yield record.
#pragma once

#include <keyvalues3/kv3context.h>
#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulseoutflow.h>

class CBufferString;
class CPulseGraphDef;
class IPulseYieldingCellHooks;
class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
struct PulseGraphInterfaceEntry_t;

// Size and alignment of a cell's per-instance state; size 0 means none.
struct PulseCellStateLayout_t
{
	int32 m_nSize = 0;
	int32 m_nAlignment = 1;
};

class CPulseCell_Base
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Base);
	CPulseCell_Base() = default;
	virtual ~CPulseCell_Base() = default;
	CPulseCell_Base(const CPulseCell_Base&) = delete;
	CPulseCell_Base& operator=(const CPulseCell_Base&) = delete;

	const SchemaClassBinding* GetSchemaBinding() const { return Schema_GetBinding(); }
	// Writes the stored members into the context's current table (after "_class", which the caller writes).
	virtual void Save(CKV3TransferSaveContext* context) const;
	// Reads the stored members from the context's current value; a missing member takes the value of the cell's
	// own class-defaults table, so every class reads against the defaults of its most derived class.
	virtual void Load(CKV3TransferLoadContext* context);
	virtual const char* GetClassNameText() const { return "CPulseCell_Base"; }
	// The schema class name unless a class says more.
	virtual void GetDebugDescription(const CPulseGraphDef* graph, CBufferString& out) const;
	// Whether the cell's class is the named class or derives from it through first bases.
	bool IsSchemaClass(const char* className) const;
	// Method and entity-output-handler cells describe themselves to the host here.
	virtual void AddGraphInterfaceEntries(CUtlVector<PulseGraphInterfaceEntry_t>& entries) const;

	virtual PulseCellStateLayout_t GetInstanceStateLayout() const { return {}; }
	virtual void ConstructInstanceState(void* state) const;
	virtual void DestructInstanceState(void* state) const;
	virtual void LoadInstanceState(void* state, const KeyValues3& value) const;
	virtual void SaveInstanceState(const void* state, KeyValues3* value) const;

	PulseDocNodeID_t m_nEditorNodeID = -1;
	// Runtime, set when the graph is prepared: where the state lies in an instance block (0xFFFF: none) and the
	// member name of the state in a saved instance's "_cells".
	PulseRuntimeStateOffset_t m_nInstanceStateOffset = uint16(0xFFFF);
	CKV3MemberNameWithStorage m_InstanceStateKey;

protected:
	// Reads the base members against a class-defaults table (that of the most derived class with one).
	void LoadBaseMembers(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
};

class CPulseCell_BaseFlow : public CPulseCell_Base
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_BaseFlow);
	const char* GetClassNameText() const override { return "CPulseCell_BaseFlow"; }
};

class CPulseCell_BaseValue : public CPulseCell_Base
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_BaseValue);
	const char* GetClassNameText() const override { return "CPulseCell_BaseValue"; }
};

class CPulseCell_BaseRequirement : public CPulseCell_Base
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_BaseRequirement);
	const char* GetClassNameText() const override { return "CPulseCell_BaseRequirement"; }

	virtual void* CreateCriteria() const { return nullptr; }
	virtual const char* GetCriteriaClassName() const { return ""; }
	virtual void DestroyCriteria(void* /*criteria*/) const {}
};

// A cell that can suspend the calling cursor; never instantiated itself.
class CPulseCell_BaseYieldingInflow : public CPulseCell_BaseFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_BaseYieldingInflow);
	const char* GetClassNameText() const override { return "CPulseCell_BaseYieldingInflow"; }

	// The cursor-driving operations are declared with the cursor (they take it as their first argument).
	virtual void* CreateCursorState() const { return nullptr; }
	virtual void DestroyCursorState(void* /*state*/) const {}
	// The hooks a cell that implements IPulseYieldingCellHooks answers with (itself); null takes the base
	// behaviour. A cursor asks on every wake, result and change it offers, so it is a call rather than a cast.
	virtual IPulseYieldingCellHooks* GetOwnYieldingHooks() { return nullptr; }

protected:
	CPulseCell_BaseYieldingInflow() = default;
};

// A yielding cell that wakes its cursor after a time; never instantiated itself.
class CPulseCell_BaseLerp : public CPulseCell_BaseYieldingInflow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_BaseLerp);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_BaseLerp"; }

	CPulse_ResumePoint m_WakeResume;

protected:
	CPulseCell_BaseLerp() = default;
};

// Stands in for a stored cell whose "_class" names no registered class: it keeps the whole stored table and
// gives it back unchanged when the graph is saved. Nothing executes it.
class CPulseCell_Unknown : public CPulseCell_Base
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Unknown);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_Unknown"; }

	KeyValues3 m_UnknownKeys;
};

// The stored form of a default-constructed cell of a class ("_class" included); built once per process.
const KeyValues3* GetPulseCellClassDefaults(const SchemaClassBinding* binding);
// Creates the cell a stored table describes and runs its Load on it (the context's current value). An unregistered
// "_class" gives a CPulseCell_Unknown; a class that is registered but not a cell, or cannot be made, gives null
// with an error reported through the context.
CPulseCell_Base* CreatePulseCellFromKV3(CKV3TransferLoadContext* context);
// Writes "_class" and the cell's members into the context's current value.
void SavePulseCellToKV3(const CPulseCell_Base& cell, CKV3TransferSaveContext* context);
