// The process-wide clipboard of copied map nodes: the copies live under a world of their own, in a data-model file of
// their own, so they outlive the document they came from.
#pragma once

#include <datamodel/dmhandles.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>

class CMapNode;
class CMapWorld;
class CSelection;

// The selection mode whose copies keep their place instead of the copy frame (mesh faces).
inline constexpr uint32 CLIPBOARD_SELECTION_MODE_FACES = 5;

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
	const Vector& GetPivot() const { return m_vPivot; }
	// The selection's bounds record at copy time.
	void GetPivotExtent(Vector* mins, Vector* maxs) const
	{
		*mins = m_vPivotExtentMins;
		*maxs = m_vPivotExtentMaxs;
	}
	// The selection's bounds measured in the copy transform's space.
	void GetFrameExtent(Vector* mins, Vector* maxs) const
	{
		*mins = m_vFrameExtentMins;
		*maxs = m_vFrameExtentMaxs;
	}

private:
	DmElementHandle_t m_hWorld = DMELEMENT_HANDLE_INVALID;
	DmElementHandle_t m_hOriginWorld = DMELEMENT_HANDLE_INVALID;
	DmFileHandle_t m_hFile = DMFILEID_INVALID;
	matrix3x4_t m_CopyTransform;
	Vector m_vPivot;
	Vector m_vPivotExtentMins{0.0f, 0.0f, 0.0f};
	Vector m_vPivotExtentMaxs{0.0f, 0.0f, 0.0f};
	Vector m_vFrameExtentMins{0.0f, 0.0f, 0.0f};
	Vector m_vFrameExtentMaxs{0.0f, 0.0f, 0.0f};
	bool m_bKeepFrame = false;
};

class CGlobalDravikClipboard : public CDravikClipboard
{
public:
	~CGlobalDravikClipboard() override;
	void Release() override {}
};

// The process-wide clipboard; null once it has been destroyed at exit, where a document kept in a static to the end
// can still be unloading.
CDravikClipboard* GetDravikClipboard();
