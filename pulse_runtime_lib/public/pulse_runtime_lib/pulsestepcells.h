// Small one-method cells: a debug log line, a public output of the graph, and random numbers.
#pragma once

#include <pulse_runtime_lib/pulsecell.h>

// Four small cells, each built around a single call. The log and random cells do their work in
// static methods, so the result cannot depend on the cell object. The public output cell has data
// of its own, an output index, and so also overrides Save and Load.
class CBasePulseGraphInstance;
class CPulseArgumentList;

class CPulseCell_Step_DebugLog : public CPulseCell_BaseFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Step_DebugLog);
	const char* GetClassNameText() const override { return "CPulseCell_Step_DebugLog"; }
	static void Run(const char* message);
};

class CPulseCell_Step_PublicOutput : public CPulseCell_BaseFlow
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Step_PublicOutput);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_Step_PublicOutput"; }
	// Const, with the graph instance and the arguments passed in, so a run leaves no trace in the
	// cell.
	void Run(CBasePulseGraphInstance* instance, CPulseArgumentList* args) const;

	// Starts at -1, which no list position can equal, so an unset cell is not mistaken for output
	// 0.
	PulseRuntimeOutputIndex_t m_OutputIndex = -1;
};

class CPulseCell_Value_RandomInt : public CPulseCell_BaseValue
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Value_RandomInt);
	const char* GetClassNameText() const override { return "CPulseCell_Value_RandomInt"; }
	static int32 Eval(int32 min, int32 max);
};

class CPulseCell_Value_RandomFloat : public CPulseCell_BaseValue
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Value_RandomFloat);
	const char* GetClassNameText() const override { return "CPulseCell_Value_RandomFloat"; }
	static float Eval(float min, float max);
};
