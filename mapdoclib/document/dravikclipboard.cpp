// The process-wide node clipboard.
#include <mapdoclib/document/dravikclipboard.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/selection.h>
#include <mathlib/vmatrix.h>

#include <mutex>

// Holds copied nodes in a detached CMapWorld of its own, made when the first node is added.
// CopySelection empties the clipboard, records the pivot, extents and copy frame, then clones the
// selected objects into that world. OnDocumentNodeRemoved gives clipboard instances a copy of a
// target the document is losing. Both worlds are kept as handles and looked up at each use.
CDravikClipboard::CDravikClipboard()
{
	SetIdentityMatrix3x4(m_CopyTransform);
	m_vPivot = Vector(0.0f, 0.0f, 0.0f);
	if (g_pDataModel)
		m_hFile = g_pDataModel->FindOrCreateFileId("dravikClipboard");
}

CDravikClipboard::~CDravikClipboard() = default;

CMapWorld* CDravikClipboard::GetClipboardWorld() const
{
	return g_pDataModel ? g_pDataModel->GetElement<CMapWorld>(m_hWorld) : nullptr;
}

CMapWorld* CDravikClipboard::GetOriginWorld() const
{
	return g_pDataModel ? g_pDataModel->GetElement<CMapWorld>(m_hOriginWorld) : nullptr;
}

void CDravikClipboard::ClearClipboard()
{
	if (CMapWorld* world = GetClipboardWorld())
	{
		CUtlVector<CMapNode*> instances;
		world->CollectDescendants(&instances, "CMapInstance", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
		// Targets are cleared while the instances still exist, so none refers to its target as the
		// world is destroyed.
		for (CMapNode* node : instances)
			static_cast<CMapInstance*>(node)->SetTarget(nullptr);
		g_pDataModel->DestroyElement(m_hWorld);
	}
	m_hWorld = DMELEMENT_HANDLE_INVALID;
	m_hOriginWorld = DMELEMENT_HANDLE_INVALID;
}

void CDravikClipboard::AddNodeToClipboard(CMapNode* node)
{
	if (!node || !g_pDataModel)
		return;
	CMapWorld* world = GetClipboardWorld();
	if (!world)
	{
		// The constructor gets no file id when it runs before the data model exists, so it is
		// asked for again here.
		if (m_hFile == DMFILEID_INVALID)
			m_hFile = g_pDataModel->FindOrCreateFileId("dravikClipboard");
		world = g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "", m_hFile));
		if (!world)
			return;
		CMapNode::InitWorldIdentity(world, nullptr);
		world->SetDetachedFromDocument(true);
		world->SetOnClipboard(true);
		m_hWorld = world->GetHandle();
	}
	node->SetOnClipboard(true);
	world->AddChild(node);
}

void CDravikClipboard::CopySelection(CSelection* selection, CMapWorld* originWorld, const matrix3x4_t& transform)
{
	// Comes before the null check, so copying a null selection leaves an empty clipboard.
	ClearClipboard();
	m_vPivot = Vector(0.0f, 0.0f, 0.0f);
	m_bKeepFrame = true;
	m_CopyTransform = transform;
	m_hOriginWorld = originWorld ? originWorld->GetHandle() : DMELEMENT_HANDLE_INVALID;
	if (!selection)
		return;

	// The extents a paste places the copies by: the pivot and bounds record of the selection, and its bounds seen from
	// the copy frame.
	ISelectionSet* current = selection->GetCurrentSelectionSet();
	if (current)
	{
		if (const Vector* pivot = current->GetPivot())
			m_vPivot = *pivot;
	}
	selection->GetSelectionBounds(&m_vPivotExtentMins, &m_vPivotExtentMaxs);
	matrix3x4_t inverse;
	// The inverse takes world positions into the copy frame: for a frame that is only moved by 64
	// along x, a point at x = 100 reads 36.
	Matrix3x4InverseViaVMatrix(transform, inverse);
	VMatrix frame;
	VMatrixFromMatrix3x4(inverse, frame);
	selection->GetSelectionBoundsInFrame(&frame, &m_vFrameExtentMins, &m_vFrameExtentMaxs);

	// Face selections are pasted where they are, not in the copy frame.
	if (selection->GetSelectionMode() == CLIPBOARD_SELECTION_MODE_FACES)
		m_bKeepFrame = false;

	// Other kinds of selection leave their extents recorded but put no nodes on the clipboard.
	if (!IsObjectSelectionSet(current))
		return;
	MapNodeIdMap_t idMap;
	MapNodeReferenceIdMap_t referenceMap;
	CUtlVector<CMapNode*> copies;
	// Cloning fills both maps, which the remap below needs; it therefore runs only after all the
	// copies are made.
	static_cast<CObjectSelectionSet*>(current)->CloneSelectedItems(&copies, &idMap, &referenceMap, nullptr);
	for (CMapNode* copy : copies)
		AddNodeToClipboard(copy);
	// References among the copied nodes now name the copies rather than the originals.
	for (CMapNode* copy : copies)
	{
		if (copy)
			copy->RemapNodeReferencesInSubtree(0, &idMap, &referenceMap);
	}
}

void CDravikClipboard::OnDocumentNodeRemoved(CMapNode* node)
{
	CMapWorld* world = GetClipboardWorld();
	if (!world || !node)
		return;
	CUtlVector<CMapNode*> instances;
	// Collected before a copy is added, so instances inside the new copy are not visited.
	world->CollectDescendants(&instances, "CMapInstance", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
	CMapNode* copy = nullptr;
	for (CMapNode* instanceNode : instances)
	{
		auto* instance = static_cast<CMapInstance*>(instanceNode);
		if (instance->GetTargetNode(1) != node)
			continue;
		if (!copy)
		{
			// Made for the first instance that targets the node and shared by the others. Nothing
			// is cloned when no instance does.
			copy = CMapNode::CloneRecursive(node, 0, nullptr, nullptr, nullptr);
			if (!copy)
				return;
			AddNodeToClipboard(copy);
		}
		instance->SetTarget(copy);
	}
}

namespace
{
// Trivially destructible, so still readable while the statics of the program are destroyed in any order.
bool g_bGlobalClipboardDestroyed = false;
} // namespace

CGlobalDravikClipboard::~CGlobalDravikClipboard()
{
	// Emptied before the flag is set; from then on GetDravikClipboard gives null, which callers
	// running at program exit must expect.
	ClearClipboard();
	g_bGlobalClipboardDestroyed = true;
}

CDravikClipboard* GetDravikClipboard()
{
	static CGlobalDravikClipboard s_Clipboard;
	return g_bGlobalClipboardDestroyed ? nullptr : &s_Clipboard;
}
