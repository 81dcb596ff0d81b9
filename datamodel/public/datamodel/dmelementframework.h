// The element framework: phases of editing, resolving and operating, the changed-element lists and the operators.
#pragma once

#include <datamodel/dependencygraph.h>
#include <datamodel/dmfilerecord.h>
#include <datamodel/dmhandles.h>
#include <plinth0/appsystem.h>

enum DmPhase_t
{
	DM_PHASE_EDITING = 0,
	DM_PHASE_CLEANUP = 1,
	DM_PHASE_RESOLVE = 2,
	DM_PHASE_SORT = 3,
	DM_PHASE_OPERATE = 4,
	DM_PHASE_OPERATE_RESOLVE = 5,
	DM_PHASE_OPERATED = 6,
};

class IDmElementFrameworkListener
{
public:
	virtual void OnChangesResolved() = 0;

protected:
	virtual ~IDmElementFrameworkListener() = default;
};

constexpr const char* VDMELEMENTFRAMEWORK_VERSION = "ZDmElementFrameworkVersion001";

class CDmElementFramework : public CBaseAppSystem<IAppSystem>
{
public:
	CDmElementFramework();
	~CDmElementFramework() override;

	bool Connect(CreateInterfaceFn) override { return true; }
	void Disconnect() override {}
	void* QueryInterface(const char* interfaceName) override;
	int Init() override { return INIT_OK; }
	void Shutdown() override { m_DependencyGraph.Cleanup(); }

	DmPhase_t GetPhase() const { return m_nPhase; }
	void SetOperators(const CUtlVector<IDmeOperator*>& operators) { m_DependencyGraph.Reset(operators); }
	void FlushChanges();
	void Operate();
	const CUtlVector<IDmeOperator*>& GetSortedOperators() const { return m_DependencyGraph.GetSortedOperators(); }
	void AddListener(IDmElementFrameworkListener* pListener) { m_Listeners.AddToTail(pListener); }
	void RemoveListener(IDmElementFrameworkListener* pListener);

	// Filled by element code, a few times for every element made or changed: appended without the general insert.
	void AddChangedElement(DmElementHandle_t handle) { Append(m_ChangedElements, handle); }
	void AddPropagatedElement(DmElementHandle_t handle) { Append(m_PropagatedElements, handle); }
	void AddCallbackElement(DmElementHandle_t handle) { m_CallbackElements.AddToTail(handle); }
	void RemoveCleanElements();
	// The data model and the element code call this when an element stops being marked changed or stops being found
	// under its handle (destroyed, hidden, its handle freed): a listed element that did so must go at the next sweep.
	void NoteElementLeaving(DmElementHandle_t handle)
	{
		if (m_nSettled && !m_bSettledDisturbed && m_SettledHandles.Contains(handle))
			m_bSettledDisturbed = true;
	}
	// Room for the entries a read of count elements adds: each is listed changed when made and again when finished,
	// and listed as propagated once.
	void ReserveChanges(int count)
	{
		m_ChangedElements.EnsureCapacity(2 * count);
		m_PropagatedElements.EnsureCapacity(count);
	}
	const CUtlVector<DmElementHandle_t>& GetChangedElements() const { return m_ChangedElements; }

	// Whether an attribute write is accepted now (flags: the attribute's flag word).
	bool IsAttributeWriteAllowed(uint32 attributeFlags) const;

private:
	void ProcessChangedElements();
	static void Append(CUtlVector<DmElementHandle_t>& list, DmElementHandle_t handle)
	{
		const int i = list.AddMultipleToTailUninitialized(1); // may move the storage: Base() after it
		list.Base()[i] = handle;
	}

	CDependencyGraph m_DependencyGraph;
	CUtlVector<DmElementHandle_t> m_ChangedElements;
	CUtlVector<DmElementHandle_t> m_PropagatedElements;
	CUtlVector<DmElementHandle_t> m_CallbackElements;
	CUtlVector<IDmElementFrameworkListener*> m_Listeners;
	DmPhase_t m_nPhase = DM_PHASE_EDITING;
	// The first m_nSettled entries of the changed list were all found still changed by the last sweep, and their
	// handles are in m_SettledHandles. Until one of those elements leaves (NoteElementLeaving), they pass again, so a
	// sweep looks only at the entries listed after them: one read's sweep costs what that read listed, not what every
	// read since the last flush did.
	void ForgetSettled();
	int m_nSettled = 0;
	bool m_bSettledDisturbed = false;
	const void* m_pSettledModel = nullptr;
	CDmElementHandleHashSet m_SettledHandles;
};

extern CDmElementFramework* g_pDmElementFramework;
