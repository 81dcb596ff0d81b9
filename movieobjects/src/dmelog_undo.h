// Undo records of the log's layer stack: adding a layer and flattening the stack.
#pragma once

#include <datamodel/undomanager.h>
#include <movieobjects/dmelog.h>

// A handle held by an undo record with a reference of a fixed kind; an element that is not of the field's type is
// held as the invalid handle.
class CDmeLogUndoHandle
{
public:
	CDmeLogUndoHandle(int kind, CUtlSymbolLarge (*pType)()) : m_nKind(kind), m_pType(pType) {}
	~CDmeLogUndoHandle() { Release(); }
	CDmeLogUndoHandle(const CDmeLogUndoHandle&) = delete;
	CDmeLogUndoHandle& operator=(const CDmeLogUndoHandle&) = delete;

	void Assign(DmElementHandle_t handle);
	void Release();
	DmElementHandle_t Get() const { return m_hElement; }

private:
	DmElementHandle_t m_hElement = DMELEMENT_HANDLE_INVALID;
	int m_nKind;
	CUtlSymbolLarge (*m_pType)();
};

// Made by AddNewLayer before it adds the layer. Undo takes whatever layer is then on top off the log and holds it
// (its handle marked invalid); Redo puts it back; a record dropped while undone destroys the layer.
template <typename T>
class CUndoLayerAdded : public CUndoElement
{
public:
	CUndoLayerAdded(const char* pDesc, CDmeLog* pLog);
	~CUndoLayerAdded() override;
	void Undo() override;
	void Redo() override;
	const char* GetDebugDesc() override;

	DmElementHandle_t GetLayerHandle() const { return m_hLayer.Get(); }
	bool IsUndone() const { return m_bUndone; }

private:
	CDmeLogUndoHandle m_hLog;
	bool m_bUndone = false;
	CDmeLogUndoHandle m_hLayer;
};

// Made by FlattenLayers before it changes the log: keeps a copy of the base layer's keys and the layers above it,
// which Undo puts back.
class CUndoFlattenLayers : public CUndoElement
{
public:
	CUndoFlattenLayers(const char* pDesc, CDmeLog* pLog, float threshold, int flags, int baseLayer);
	~CUndoFlattenLayers() override;
	void Undo() override;
	void Redo() override;
	const char* GetDebugDesc() override;
	// Copies the base layer's keys and takes references on the layers above it.
	void Save();

private:
	void ReleaseSavedLayers();

	CDmeLogUndoHandle m_hLog;
	float m_flThreshold;
	int m_nFlags;
	int m_nBaseLayer;
	int m_nLayerCount;
	CUtlVector<CDmeLogUndoHandle*> m_SavedLayers;
	CLogLayerSampleData* m_pSnapshot = nullptr;
	// The base layer's span flags, which the flattening widens to those of the layers merged into it.
	bool m_bBaseLeftInfinite = false;
	bool m_bBaseRightInfinite = false;
	// A compressed base's block: the flattening leaves the base plain, and the undo puts back the stored form.
	CUtlBinaryBlock m_BaseBlock;
};
