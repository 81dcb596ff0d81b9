/*
 * Groups data model edits into operations that can be reverted and replayed. Between an outermost
 * PushUndo and its PopUndo, added records land on the undo stack, and the first is marked as end
 * of stream. Undo moves records from the top of that stack to the redo stack until it has moved a
 * marked one; Redo moves them back until the next record is marked. Recording is switched off
 * while records run or are released, so their own edits add nothing. Notification scopes nest the
 * same way and report once, when the outermost closes.
 */
#include <datamodel/datamodel.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/undomanager.h>

#include <plinth0/logging.h>
#include <plinth0/platform.h>
#include <plinth0/strtools_format.h>
#include <plinth0/utlsymbol.h>

#include <cstdarg>

CUndoElement::CUndoElement(const char* pDesc)
	: m_pDesc(pDesc), m_UndoDesc(g_pDataModel->GetUndoDescSymbol()), m_RedoDesc(g_pDataModel->GetRedoDescSymbol(pDesc))
{
}

CUndoManager::CUndoManager() = default;

CUndoManager::~CUndoManager() = default;

void CUndoManager::Trace(const char* fmt, ...) const
{
	if (!m_bTrace)
		return;
	char message[2048];
	va_list args;
	va_start(args, fmt);
	// A description longer than the buffer is cut, but the line end stays, so the next trace starts its own line.
	Z_vsnprintfLine(message, sizeof(message), fmt, args);
	va_end(args);
	// The indent is three spaces per nesting level, held to 0 through 127 so the terminator still
	// fits: level 50 would ask for 150 and gets 127.
	char indent[128];
	int n = m_nNesting * 3;
	if (n > 127)
		n = 127;
	if (n < 0)
		n = 0;
	for (int i = 0; i < n; ++i)
		indent[i] = ' ';
	indent[n] = 0;
	Msg("%s%s", indent, message);
}

void CUndoManager::AddUndoElement(IUndoElement* pElement)
{
	if (!pElement)
		return;
	++m_nElementsInOperation;
	// A new edit makes the undone records impossible to replay, so they go before the record is
	// stored.
	WipeRedo();
	Trace("AddUndoElement '%s'\n", pElement->GetDesc());
	m_UndoStack.AddToTail(pElement);
	if (m_bStreamStart)
	{
		// Only the first record after an outermost PushUndo gets the mark; it sits deepest in its
		// operation, which is where Undo has to stop.
		pElement->SetEndOfStream(true);
		m_bStreamStart = false;
	}
}

void CUndoManager::PushUndo(const char* undoDesc, const char* redoDesc, int32 chainId)
{
	if (!m_bEnabled)
		return;
	Trace("[%d] Pushing undo '%s'\n", m_nNesting + 1, undoDesc ? undoDesc : "");
	// Inner pushes only deepen the nesting; descriptions and chain id stay those of the outermost
	// operation.
	if (m_nNesting++ != 0)
		return;
	m_nPrevChainId = m_nChainId;
	m_nChainId = chainId;
	m_UndoDesc = g_pDataModel->GetSymbol(undoDesc);
	// This compares pointers, so equal text at another address simply goes through its own symbol
	// lookup.
	m_RedoDesc = (redoDesc == undoDesc) ? m_UndoDesc : g_pDataModel->GetSymbol(redoDesc);
	m_bStreamStart = true;
	m_nElementsInOperation = 0;
}

bool CUndoManager::PopUndoInternal(bool bJoinChain)
{
	// Push and pop both leave the nesting alone while disabled, so the enabled state must be the
	// same at both ends of an operation.
	if (!m_bEnabled)
		return false;
	Trace("[%d] Popping undo '%s'\n", m_nNesting, m_UndoDesc.String());
	if (--m_nNesting != 0)
		return false;
	bool bResult = false;
	// An operation without records must not reach the join, which would clear the mark of an
	// earlier operation.
	if (m_nElementsInOperation >= 1)
	{
		WipeRedo();
		// Two successive operations with the same non-zero id become one undo step. With A*, B,
		// C*, D on the stack, clearing C's mark lets one Undo revert D, C, B and A.
		if (bJoinChain && m_nChainId != 0 && m_nChainId == m_nPrevChainId)
		{
			// Join this operation to the one before it: clear the mark of this operation's first record.
			for (int i = m_UndoStack.Count() - 1; i >= 0; --i)
			{
				if (m_UndoStack[i] && m_UndoStack[i]->IsEndOfStream())
				{
					m_UndoStack[i]->SetEndOfStream(false);
					break;
				}
			}
		}
		bResult = true;
	}
	m_nElementsInOperation = 0;
	return bResult;
}

bool CUndoManager::PopUndo()
{
	return PopUndoInternal(true);
}

bool CUndoManager::AbortUndoableOperation()
{
	if (!m_bEnabled)
		return false;
	// The count is read first because closing the outermost level resets it to zero.
	const int n = m_nElementsInOperation;
	Trace("[%d] Aborting undo '%s'\n", m_nNesting, m_UndoDesc.String());
	// An aborted operation never joins the chain: reverting it must stop at its own first record, leaving the
	// completed operation before it in place.
	const bool bOutermost = m_nNesting == 1;
	PopUndoInternal(false);
	// Aborting an inner level just closes it; its records stay in the enclosing operation and
	// nothing is reverted here.
	if (m_nNesting != 0 || n <= 0)
		return false;
	if (bOutermost)
		m_nChainId = m_nPrevChainId;
	UndoInternal();
	// UndoInternal has just moved the aborted records to the redo stack; releasing them keeps Redo
	// from bringing them back.
	WipeRedo();
	return true;
}

void CUndoManager::UndoInternal()
{
	PushNotificationScope("CUndoManager::Undo", 1, NOTIFY_SOURCE_UNDO);
	Trace("Undo\n======\n");
	const bool bEnabled = m_bEnabled;
	m_bEnabled = false;
	while (m_UndoStack.Count())
	{
		IUndoElement* pRecord = m_UndoStack.Tail();
		m_UndoStack.RemoveMultiple(m_UndoStack.Count() - 1, 1);
		Trace("  %s\n", pRecord->GetDesc());
		pRecord->Undo();
		// The record changes stacks without being released. Reversing the order puts the marked
		// record on top: undoing A*, B leaves B, A* for Redo.
		m_RedoStack.AddToTail(pRecord);
		if (pRecord->IsEndOfStream())
			break;
	}
	Trace("======\n\n");
	m_bEnabled = bEnabled;
	if (m_nNesting <= 0)
		m_nChainId = m_nPrevChainId = 0;
	PopNotificationScope(false);
}

void CUndoManager::Undo()
{
	UndoInternal();
}

void CUndoManager::Redo()
{
	PushNotificationScope("CUndoManager::Redo", 1, NOTIFY_SOURCE_UNDO);
	Trace("Redo\n======\n");
	const bool bEnabled = m_bEnabled;
	m_bEnabled = false;
	while (m_RedoStack.Count())
	{
		IUndoElement* pRecord = m_RedoStack.Tail();
		m_RedoStack.RemoveMultiple(m_RedoStack.Count() - 1, 1);
		Trace("  %s\n", pRecord->GetDesc());
		pRecord->Redo();
		m_UndoStack.AddToTail(pRecord);
		// The mark is tested on the next record, not the one just replayed. From C*, B, A* this
		// replays A and B, then stops before C, which starts the following operation.
		if (m_RedoStack.Count() == 0 || m_RedoStack.Tail()->IsEndOfStream())
			break;
	}
	Trace("======\n\n");
	m_bEnabled = bEnabled;
	if (m_nNesting <= 0)
		m_nChainId = m_nPrevChainId = 0;
	PopNotificationScope(false);
}

void CUndoManager::WipeUndo()
{
	const bool bEnabled = m_bEnabled;
	m_bEnabled = false;
	// Records released here may release further records' elements; take the stack first.
	CUtlVector<IUndoElement*> records(std::move(m_UndoStack));
	m_UndoStack.RemoveAll();
	for (int i = 0; i < records.Count(); ++i)
	{
		Trace("WipeUndo '%s'\n", records[i]->GetDesc());
		records[i]->Release();
	}
	if (m_nNesting <= 0)
		m_nChainId = m_nPrevChainId = 0;
	m_bEnabled = bEnabled;
}

void CUndoManager::WipeRedo()
{
	if (m_RedoStack.Count() == 0)
		return;
	// Hidden handles are made visible while the records are released, then hidden again
	// afterwards.
	CUtlVector<DmElementHandle_t> hidden;
	if (g_pDataModel)
	{
		g_pDataModel->CollectHiddenHandles(hidden);
		g_pDataModel->UnhideHandles(hidden);
	}
	const bool bEnabled = m_bEnabled;
	m_bEnabled = false;
	CUtlVector<IUndoElement*> records(std::move(m_RedoStack));
	m_RedoStack.RemoveAll();
	for (int i = 0; i < records.Count(); ++i)
	{
		Trace("WipeRedo '%s'\n", records[i]->GetDesc());
		records[i]->Release();
	}
	if (g_pDataModel)
	{
		// Only handles that still lead to an element go back into hiding.
		CUtlVector<DmElementHandle_t> rehide;
		for (int i = 0; i < hidden.Count(); ++i)
			if (g_pDataModel->GetElement(hidden[i]))
				rehide.AddToTail(hidden[i]);
		g_pDataModel->RehideHandles(rehide);
	}
	m_bEnabled = bEnabled;
}

void CUndoManager::ReleaseAll()
{
	// Both stacks are emptied before any release. Unlike the wipe methods, this leaves chain ids
	// and hidden handles as they are.
	CUtlVector<IUndoElement*> undo(std::move(m_UndoStack));
	CUtlVector<IUndoElement*> redo(std::move(m_RedoStack));
	m_UndoStack.RemoveAll();
	m_RedoStack.RemoveAll();
	const bool bEnabled = m_bEnabled;
	m_bEnabled = false;
	for (int i = 0; i < undo.Count(); ++i)
		undo[i]->Release();
	for (int i = 0; i < redo.Count(); ++i)
		redo[i]->Release();
	m_bEnabled = bEnabled;
}

const char* CUndoManager::GetUndoDesc() const
{
	return m_UndoStack.Count() ? m_UndoStack.Tail()->UndoDesc() : "";
}

const char* CUndoManager::GetRedoDesc() const
{
	return m_RedoStack.Count() ? m_RedoStack.Tail()->RedoDesc() : "";
}

void CUndoManager::GetUndoInfo(CUtlVector<UndoInfo_t>& list) const
{
	// The table lasts as long as the process, so m_pDesc stays readable after its record is
	// released.
	static CUtlSymbolTable* s_pDescTable = new CUtlSymbolTable(0, 16, false);
	int counter = 0;
	for (int i = m_UndoStack.Count() - 1; i >= 0; --i)
	{
		const IUndoElement* pRecord = m_UndoStack[i];
		++counter;
		UndoInfo_t info;
		info.m_bEndOfStream = pRecord->IsEndOfStream();
		info.m_pDesc = s_pDescTable->String(s_pDescTable->AddString(pRecord->GetDesc()));
		info.m_pUndoDesc = pRecord->UndoDesc();
		info.m_pRedoDesc = pRecord->RedoDesc();
		// Records are listed newest first, and the marked one carries the size of its operation:
		// three records report 1, 1, 3.
		if (info.m_bEndOfStream)
		{
			info.m_nElements = counter;
			counter = 0;
		}
		else
			info.m_nElements = 1;
		list.AddToTail(info);
	}
}

CUtlSymbolLarge CUndoManager::GetUndoDescSymbol() const
{
	// An undo description exists only inside an open operation, so asking outside one is fatal;
	// the redo variant falls back to the given text.
	if (m_nNesting <= 0)
		Plat_FatalError("Error in the undo system! Grab a programmer!\n");
	return m_UndoDesc;
}

CUtlSymbolLarge CUndoManager::GetRedoDescSymbol(const char* text) const
{
	return m_nNesting > 0 ? m_RedoDesc : g_pDataModel->GetSymbol(text);
}

void CUndoManager::ClearChainingIds()
{
	// With both ids at zero the next operation cannot match its predecessor and starts a step of
	// its own. An open operation keeps its ids.
	if (m_nNesting <= 0)
		m_nChainId = m_nPrevChainId = 0;
}

int32 CUndoManager::PushNotificationScope(const char* reason, int32 origin, int32 flags)
{
	// The outermost scope decides reason, origin and flags; those passed by inner scopes are
	// ignored.
	if (m_nNotifyNesting++ == 0)
	{
		m_pNotifyReason = reason;
		m_nNotifyOrigin = origin;
		m_nNotifyFlags = flags;
	}
	return m_nNotifyNesting;
}

void CUndoManager::PopNotificationScope(bool abort)
{
	if (--m_nNotifyNesting != 0)
	{
		// A pop without a matching push is brought back to zero, so the next push still counts as
		// outermost.
		if (m_nNotifyNesting < 0)
			m_nNotifyNesting = 0;
		return;
	}
	// Aborting silences the listeners only; the reset and the flush below still happen.
	if (!abort && !m_bSuppressNotify && (m_nNotifyFlags & NOTIFY_CHANGE_MASK))
	{
		for (int i = 0; i < m_NotifyListeners.Count(); ++i)
			m_NotifyListeners[i]->OnDataChanged(m_pNotifyReason, m_nNotifyOrigin, m_nNotifyFlags);
	}
	m_nNotifyOrigin = 0;
	m_nNotifyFlags = 0;
	if (g_pDmElementFramework && g_pDmElementFramework->GetPhase() == DM_PHASE_EDITING)
		g_pDmElementFramework->FlushChanges();
}

void CUndoManager::AddNotifyListener(IDmChangeNotify* pListener)
{
	// A listener is held once however often it is added, so a single removal is enough.
	if (m_NotifyListeners.Find(pListener) < 0)
		m_NotifyListeners.AddToTail(pListener);
}

void CUndoManager::RemoveNotifyListener(IDmChangeNotify* pListener)
{
	const int i = m_NotifyListeners.Find(pListener);
	if (i >= 0)
		m_NotifyListeners.Remove(i);
}

void CUndoManager::AddUndoChangeListener(IUndoChangeListener* pListener)
{
	if (m_UndoChangeListeners.Find(pListener) < 0)
		m_UndoChangeListeners.AddToTail(pListener);
}

void CUndoManager::RemoveUndoChangeListener(IUndoChangeListener* pListener)
{
	const int i = m_UndoChangeListeners.Find(pListener);
	if (i >= 0)
		m_UndoChangeListeners.Remove(i);
}

void CUndoManager::NotifyUndoChangeListeners()
{
	for (int i = 0; i < m_UndoChangeListeners.Count(); ++i)
		m_UndoChangeListeners[i]->OnUndoChanged();
}
