// The structure cells of smart-prop graphs: Group (runs each passing outflow in turn, one branch per child element)
// and Smart Prop Reference (evaluates another smart prop in place).
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <pulse_runtime_lib/pulseselectorcells.h>

class IPulseHost_YieldingCursor;
class IPulseHost_Cursor;

class CSmartPropPulse_Group : public CPulseCell_BaseFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropPulse_Group);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropPulse_Group"; }

	// Runs every outflow whose validity requirements pass, in list order, each in its own element scope. Answers
	// the number of branches run.
	int32 Run(IPulseHost_YieldingCursor& cursor) const;

	PulseSelectorOutflowList_t m_OutflowList;
};

class CSmartPropPulse_SmartProp : public CPulseCell_BaseFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropPulse_SmartProp);
	CSmartPropPulse_SmartProp() = default;
	~CSmartPropPulse_SmartProp() override;
	void Save(CKV3TransferSaveContext* context) const override;
	// Reads "m_hSmartProp" through the context's resource-load interface; a missing or bad name leaves it null.
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropPulse_SmartProp"; }

	// Takes a reference on the handle and drops the one held before (through the service at the last reference).
	void SetSmartProp(ResourceHandle_t handle, IResourceHandleService* service);
	// Evaluates the referenced smart prop at the current transform into the same output. Nothing happens for a
	// null handle, outside an evaluation, or when the handle names no definition loaded with the one evaluated.
	void Run(IPulseHost_Cursor& cursor) const;

	ResourceHandle_t m_hSmartProp = nullptr;
	IResourceHandleService* m_pHandleService = nullptr;
};

// Registers the two schema classes and their bindings (idempotent).
void LinkSmartPropGroupCells();
