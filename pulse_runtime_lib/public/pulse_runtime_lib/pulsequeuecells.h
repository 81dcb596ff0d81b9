// Waits on tagged cursors: "Wait For Cursors With Tag" (wait until no other cursor carries a tag) and "Cursor
// Queue" (let a number of cursors through at a time, each carrying the queue's own tag while it lives).
#pragma once

#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulsecursor.h>

// Holds a cursor back until few enough other cursors carry a given tag, then continues it at a
// resume point. The base class checks and waits, keeps the tag's name and value in per-cursor
// state, and hears through OnObservedCursorFinished that a watched cursor has ended. Derived cells
// supply the tag and, through two virtual getters, decide how many others may remain and whether
// the passing cursor takes the tag itself.
class CPulseCell_WaitForCursorsWithTagBase : public CPulseCell_BaseYieldingInflow, public IPulseYieldingCellHooks
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_WaitForCursorsWithTagBase);
	IPulseYieldingCellHooks* GetOwnYieldingHooks() override { return this; }
	struct CursorState_t
	{
		PulseSymbol_t m_TagName;
		CPulseVariant m_TagValue;
	};

	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_WaitForCursorsWithTagBase"; }
	void* CreateCursorState() const override { return new CursorState_t(); }
	// Undoes CreateCursorState: the pointer must be of that exact type, so a derived cell with its
	// own state has to override both.
	void DestroyCursorState(void* state) const override { delete static_cast<CursorState_t*>(state); }
	bool OnObservedCursorFinished(CPulseExecCursor* cursor, PulseCursorID_t subject,
		PulseCursorExecResult_t result) override;
	bool SaveCursorState(CPulseExecCursor* cursor, const void* state, CKV3TransferSaveContext* context) override;
	bool LoadCursorState(CPulseExecCursor* cursor, void* state, CKV3TransferLoadContext* context) override;

	// How many other cursors with the tag may exist while this one still passes.
	virtual int32 GetNumOtherCursorsAllowed() const { return 0; }
	virtual bool ShouldTagSelfWhenComplete() const { return false; }

	bool CheckTaggedCursors(CPulseExecCursor* cursor, const char* name, const CPulseVariant& value, bool observe) const;
	void WaitForTag(IPulseHost_YieldingCursor* cursor, const char* name, const CPulseVariant& value);

	// Limits the cursors still waiting, not those let through; in CPulseCell_CursorQueue the
	// latter have m_nCursorsAllowedToRunParallel.
	int32 m_nCursorsAllowedToWait = -1; // -1: no limit
	CPulse_ResumePoint m_WaitComplete;

protected:
	void LoadBaseWaitMembers(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
};

class CPulseCell_WaitForCursorsWithTag : public CPulseCell_WaitForCursorsWithTagBase
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_WaitForCursorsWithTag);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_WaitForCursorsWithTag"; }
	bool ShouldTagSelfWhenComplete() const override { return m_bTagSelfWhenComplete; }

	void Wait(IPulseHost_YieldingCursor* cursor, const char* pTagName, const CPulseVariant& tagValue);

	bool m_bTagSelfWhenComplete = false;
	PulseCursorCancelPriority_t m_nDesiredKillPriority = PulseCursorCancelPriority_t::None;
};

class CPulseCell_CursorQueue : public CPulseCell_WaitForCursorsWithTagBase
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_CursorQueue);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_CursorQueue"; }
	// The passing cursor counts toward the limit itself: a limit of 3 leaves room for 2 others,
	// and the default 1 for none, as in the base. Below 1 the result is negative, which no count
	// of cursors can satisfy.
	int32 GetNumOtherCursorsAllowed() const override { return m_nCursorsAllowedToRunParallel - 1; }
	// Without the tag a running cursor would go uncounted, and later ones could pass beyond the
	// limit.
	bool ShouldTagSelfWhenComplete() const override { return true; }

	void Wait(IPulseHost_YieldingCursor* cursor);

	int32 m_nCursorsAllowedToRunParallel = 1;
};
