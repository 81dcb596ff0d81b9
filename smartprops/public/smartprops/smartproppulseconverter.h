// What smart-prop classes call on the host that turns them into Pulse graphs. Handles are opaque, null on failure.
#pragma once

#include <plinth0/platform.h>

class KeyValues3;
class CEvaluatedAttribute;
class CSmartPropAttributeVariableValue;
class CSmartPropVariableComparison;
struct SmartPropPulseCell_t;
struct SmartPropPulseOutflowList_t;

class ISmartPropPulseConverter
{
public:
	virtual void ReportMessage(int severity, const char* text) = 0;
	virtual void Reserved1() {}
	virtual void Reserved2() {}
	virtual void Reserved3() {}
	virtual void Reserved4() {}
	virtual void Reserved5() {}
	virtual SmartPropPulseCell_t* CreateCell(const char* name) = 0;
	virtual SmartPropPulseCell_t* CreateRequirementCell(SmartPropPulseCell_t* cell, const char* className) = 0;
	virtual SmartPropPulseCell_t* CreateSetVariableStep(const char* variableName, const CSmartPropAttributeVariableValue& value) = 0;
	virtual SmartPropPulseCell_t* CreateValueCell(const char* className) = 0;
	virtual SmartPropPulseCell_t* CreateOutputToVariableStep(const char* variableName, SmartPropPulseCell_t* node, const char* outputName) = 0;
	virtual SmartPropPulseCell_t* GetSmartPropReferenceCell() = 0;
	virtual bool TestSmartPropReference(const char* smartPropResourceName) = 0;
	// An element's non-literal enabled attribute becomes a gate cell at the entry of its chain.
	virtual SmartPropPulseCell_t* CreateEnabledGate(const CEvaluatedAttribute& enabled) = 0;
	virtual void ApplyEnabledState(const CEvaluatedAttribute& enabled, SmartPropPulseCell_t* cell) = 0;
	virtual void BindCellProperty(SmartPropPulseCell_t* cell, const char* propertyName, const CEvaluatedAttribute& attribute) = 0;
	virtual void BindCellArrayProperty(SmartPropPulseCell_t* cell, const char* propertyName, const CEvaluatedAttribute* first, int count) = 0;
	// The input takes the comparison's answer (the variable's current value against the stored value) as a bool.
	virtual void BindCellPropertyToComparison(SmartPropPulseCell_t* cell, const char* propertyName,
		const CSmartPropVariableComparison& comparison) = 0;
	virtual void Reserved18() {}
	virtual void ProvideCellResult(SmartPropPulseCell_t* node, const char* outputName, const char* flagMemberName, const char* variableName) = 0;
	virtual void SetCellInputRandom(SmartPropPulseCell_t* node, const char* inputName, float minimum, float maximum) = 0;
	virtual void SetCellInputConstant(SmartPropPulseCell_t* node, const char* inputName, float value) = 0;
	virtual void ConnectCellOutput(SmartPropPulseCell_t* target, const char* inputName, SmartPropPulseCell_t* source, const char* outputName) = 0;
	virtual void SetCellStaticAttribute(SmartPropPulseCell_t* cell, const char* attributeName, const KeyValues3& value) = 0;
	virtual void BeginOutflowList(SmartPropPulseOutflowList_t** out, SmartPropPulseCell_t* cell, const char* listName) = 0;
	virtual void BeginOutflow() = 0;
	virtual void EndOutflow() = 0;
	virtual void EndOutflowList(SmartPropPulseOutflowList_t* handle) = 0;
	virtual SmartPropPulseCell_t* CreateSaveStateStep(const char* stateName) = 0;
	virtual SmartPropPulseCell_t* CreateRestoreStateStep(const char* stateName) = 0;

protected:
	~ISmartPropPulseConverter() = default;
};

// No host in this program turns smart props into Pulse graphs.
inline bool IsSmartPropPulseActive() { return false; }
