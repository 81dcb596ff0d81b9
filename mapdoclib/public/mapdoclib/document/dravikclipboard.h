// The process-wide clipboard of copied map nodes: the copies live under a world of their own, in a data-model file of
// their own, so they outlive the document they came from.
#pragma once

#include <datamodel/dmhandles.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>

class CMapNode;
class CMapWorld;
class CSelection;

class IDravikClipboard
{
public:
	virtual ~IDravikClipboard() = default;
	virtual void Release() = 0;
	virtual void CopySelection(CSelection* selection, CMapWorld* originWorld, const matrix3x4_t& transform) = 0;
};

class CDravikClipboard : public IDravikClipboard
{
public:
	CDravikClipboard();
	~CDravikClipboard() override;
	void Release() override { delete this; }
	void CopySelection(CSelection* selection, CMapWorld* originWorld, const matrix3x4_t& transform) override;

	void ClearClipboard();
	void AddNodeToClipboard(CMapNode* node);
	void OnDocumentNodeRemoved(CMapNode* node);
	CMapWorld* GetClipboardWorld() const;
	CMapWorld* GetOriginWorld() const;
	DmFileHandle_t GetFile() const { return m_hFile; }
	const matrix3x4_t& GetCopyTransform() const { return m_CopyTransform; }
	bool GetKeepFrame() const { return m_bKeepFrame; }

private:
	DmElementHandle_t m_hWorld = DMELEMENT_HANDLE_INVALID;
	DmElementHandle_t m_hOriginWorld = DMELEMENT_HANDLE_INVALID;
	DmFileHandle_t m_hFile = DMFILEID_INVALID;
	matrix3x4_t m_CopyTransform;
	Vector m_vPivot;
	bool m_bKeepFrame = false;
};

class CGlobalDravikClipboard : public CDravikClipboard
{
public:
	~CGlobalDravikClipboard() override { ClearClipboard(); }
	void Release() override {}
};

CDravikClipboard* GetDravikClipboard();
