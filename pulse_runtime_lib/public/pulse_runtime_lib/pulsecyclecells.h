// Cycle cells: each pass of a cursor takes one of several outflows - in rotation, at random, or from a shuffled
// deck that plays every output once per pass. Rotation position and deck are per-instance state.
#pragma once

#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulsecell.h>

class IPulseHost_Cursor;

class CPulseCell_BaseCycle : public CPulseCell_BaseFlow
{
public:
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;

	CUtlVector<CPulse_OutflowConnection> m_Outputs;
};

class CPulseCell_Outflow_CycleOrdered : public CPulseCell_BaseCycle
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Outflow_CycleOrdered);
	const char* GetClassNameText() const override { return "CPulseCell_Outflow_CycleOrdered"; }

	struct InstanceState_t
	{
		int32 m_nNextIndex = 0;
	};
	PulseCellStateLayout_t GetInstanceStateLayout() const override;
	void ConstructInstanceState(void* state) const override;
	void DestructInstanceState(void* state) const override;
	void LoadInstanceState(void* state, const KeyValues3& value) const override;
	void SaveInstanceState(const void* state, KeyValues3* value) const override;

	void Run(IPulseHost_Cursor* cursor);
};

class CPulseCell_Outflow_CycleRandom : public CPulseCell_BaseCycle
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Outflow_CycleRandom);
	const char* GetClassNameText() const override { return "CPulseCell_Outflow_CycleRandom"; }

	void Run(IPulseHost_Cursor* cursor);
};

class CPulseCell_Outflow_CycleShuffled : public CPulseCell_BaseCycle
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Outflow_CycleShuffled);
	const char* GetClassNameText() const override { return "CPulseCell_Outflow_CycleShuffled"; }

	// The deck holds 8-bit entries: a definition with more outputs is refused when it is loaded.
	static constexpr int32 kMaxOutputs = 256;

	struct InstanceState_t
	{
		CUtlVectorFixedGrowable<uint8, 8> m_Shuffle;
		int32 m_nNextShuffle = 0;
	};
	PulseCellStateLayout_t GetInstanceStateLayout() const override;
	void ConstructInstanceState(void* state) const override;
	void DestructInstanceState(void* state) const override;
	void LoadInstanceState(void* state, const KeyValues3& value) const override;
	void SaveInstanceState(const void* state, KeyValues3* value) const override;

	void Run(IPulseHost_Cursor* cursor);
};
