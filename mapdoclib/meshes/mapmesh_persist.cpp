// The mesh node in the map file: the mesh is written into a "meshData" element just before the file is written and
// that element goes again right after; loading reads it back (or converts an older file's "dmemesh" element once).
#include <mapdoclib/meshes/mapmesh.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshstreams.h>
#include <movieobjects/dmemesh.h>
#include <polymeshelements/dmemeshpolygonmesh.h>
#include <polymeshelements/dmepolygonmesh.h>

namespace
{
// A "meshData" tree holds a few dozen elements. The data model's general tree walk sets up a large handle set for
// every call, which costs more than the tree itself; a short list on the stack finds the same elements in the same
// order, and a small table beside it (twice the list's length, so a probe ends soon) says which are listed already.
// A tree far beyond the element form's own size goes back to the general walk.
void DestroyMeshDataTree(CDmElement* pRoot)
{
	constexpr int SMALL_TREE = 64;
	constexpr uint32 SEEN_SLOTS = 2 * SMALL_TREE;
	// The handles listed and their elements, which nothing destroys while the tree is walked.
	DmElementHandle_t handles[SMALL_TREE];
	const CDmElement* elements[SMALL_TREE];
	DmElementHandle_t seen[SEEN_SLOTS];
	for (DmElementHandle_t& h : seen)
		h = DMELEMENT_HANDLE_INVALID;
	// True when h is new (and now listed in the table).
	const auto firstSight = [&seen](DmElementHandle_t h) {
		for (uint32 nSlot = (uint32(h) * 2654435761u) >> 25;; nSlot = (nSlot + 1) & (SEEN_SLOTS - 1))
		{
			if (seen[nSlot] == h)
				return false;
			if (seen[nSlot] == DMELEMENT_HANDLE_INVALID)
			{
				seen[nSlot] = h;
				return true;
			}
		}
	};
	int nHandles = 0;
	bool bTooLarge = false;
	elements[nHandles] = pRoot;
	handles[nHandles++] = pRoot->GetHandle();
	firstSight(handles[0]);
	for (int i = 0; i < nHandles && !bTooLarge; ++i)
	{
		const CDmElement* pElement = elements[i];
		const auto visit = [&](DmElementHandle_t h) {
			if (bTooLarge || h == DMELEMENT_HANDLE_INVALID)
				return;
			const CDmElement* pChild = g_pDataModel->GetElement(h);
			if (!pChild || !firstSight(h))
				return;
			if (nHandles == SMALL_TREE)
				bTooLarge = true;
			else
			{
				elements[nHandles] = pChild;
				handles[nHandles++] = h;
			}
		};
		// Every element attribute is followed, whatever its flags, as the whole-tree walk does; the list of
		// attributes is read directly, since most of a tree's attributes hold values, not elements.
		for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr && !bTooLarge; pAttr = pAttr->NextAttribute())
		{
			const int nType = pAttr->GetType();
			// The type is known here, so the handle is read from the value's storage without the typed read's call.
			if (nType == AT_ELEMENT)
				visit(*static_cast<const DmElementHandle_t*>(pAttr->GetValueStorage()));
			else if (nType == AT_ELEMENT_ARRAY)
			{
				for (const DmElementHandle_t h : pAttr->ArrayStorage<DmElementHandle_t>())
					visit(h);
			}
		}
	}
	if (bTooLarge)
	{
		pRoot->DestroyElementTree(TD_ALL);
		return;
	}
	// Leaves first: every element then goes in a run of its own kind (bindings, streams, data arrays, the mesh), which
	// the data model's factory memo answers without a search, and a parent's own clean-up finds its children gone.
	for (int i = nHandles - 1; i >= 0; --i)
		g_pDataModel->DestroyElement(handles[i]);
}

CUtlSymbolLarge MeshDataNameSymbol()
{
	static const CUtlSymbolLarge s_Name = g_pDataModel->GetSymbol("meshData");
	return s_Name;
}
} // namespace

void CMapMesh::PreSaveToFile()
{
	CMapMeshBase::PreSaveToFile();
	if (!m_pMeshDataAttribute)
		return;
	// Every write gets a fresh element: the element form adds its subdivision streams to what it holds, so one left
	// from a write that was not finished would store them twice.
	if (CDmElement* leftover = g_pDataModel->GetElement(m_hMeshData))
		DestroyMeshDataTree(leftover);
	const DmElementHandle_t handle =
		g_pDataModel->CreateElement(CDmePolygonMesh::GetStaticTypeSymbol(), MeshDataNameSymbol(), GetFileId(), nullptr);
	CDmePolygonMesh* element = g_pDataModel->GetElement<CDmePolygonMesh>(handle);
	if (!element && handle != DMELEMENT_HANDLE_INVALID)
		g_pDataModel->DestroyElement(handle);
	m_pMeshDataAttribute->SetValue(element ? handle : DMELEMENT_HANDLE_INVALID);
	if (element)
		element->CopyFromPolygonMesh(&m_Mesh);
}

void CMapMesh::PostSaveToFile()
{
	CMapMeshBase::PostSaveToFile();
	if (!m_pMeshDataAttribute)
		return;
	if (CDmElement* element = g_pDataModel->GetElement(m_hMeshData))
		DestroyMeshDataTree(element);
	m_pMeshDataAttribute->SetValue(DMELEMENT_HANDLE_INVALID);
}

bool CMapMesh::ConvertLegacyDmeMesh()
{
	if (!CDmElement::HasAttribute("dmemesh"))
		return false;
	// A typed read: an attribute of another type is reported by the data model and counts as absent.
	const DmElementHandle_t handle = GetValue<DmElementHandle_t>("dmemesh");
	CDmeMesh* dmeMesh = g_pDataModel->GetElement<CDmeMesh>(handle);
	if (!dmeMesh)
		return false;
	{
		CPolygonMeshScopedEdit edit(&m_Mesh, "ConstructFromDmeMesh");
		ConvertDmeMeshToPolygonMesh(&m_Mesh, dmeMesh, false, true);
		m_Mesh.EnsureStandardStreams();
		m_Mesh.RefreshMaterials(true);
		m_Mesh.SetSmoothingAngle(m_flSmoothingAngle, true);
		m_Mesh.MarkAllFacesChanged(0x14);
		SetOrigin(Vector(0.0f, 0.0f, 0.0f));
	}
	CenterPivotOnMesh();
	dmeMesh->DestroyElementTree();
	RemoveAttribute("dmemesh");
	return true;
}

void CMapMesh::ReadMeshDataElement(CDmElement* element)
{
	const CDmePolygonMesh* stored = static_cast<const CDmePolygonMesh*>(element);
	stored->CopyToPolygonMesh(&m_Mesh);
	DestroyMeshDataTree(element);
	m_pMeshDataAttribute->SetValue(DMELEMENT_HANDLE_INVALID);

	// The clean-up below is the load's own business: the node hears of the mesh only when it is whole again.
	m_Mesh.SetChangeListener(nullptr);
	bool hadTangents = false;
	{
		CPolygonMeshScopedEdit edit(&m_Mesh, "PostLoadFromFile");
		m_Mesh.RemoveInvalidComponents();
		m_Mesh.RemoveIsolatedVertices();
		m_Mesh.RefreshSubdivisionLevels();
		if (m_Mesh.GetEdgeData().GetStreamTable().GetStandardStream(PMSA_FLAGS) == POLYGONMESH_INVALID_STREAM)
			m_flSmoothingAngle = 0.0f;
		m_Mesh.SetSmoothingAngle(m_flSmoothingAngle, false);
		hadTangents =
			m_Mesh.GetFaceVertexData().GetStreamTable().GetStandardStream(PMSA_TANGENT) != POLYGONMESH_INVALID_STREAM;
		m_Mesh.EnsureStandardStreams();
		m_Mesh.RefreshMaterials(true);
		if (m_Mesh.GetFaceCount() > 0)
		{
			m_Mesh.ResetSubdivisionBounds();
			SetFlagsOnAllFaces(m_Mesh, 1 | 4, false);
			m_Mesh.SetTextureAxisFitPending();
		}
	}
	if (!hadTangents)
		m_Mesh.ComputeAllTangents();
	m_Mesh.SetChangeListener(this);
}

void CMapMesh::PostLoadFromFile()
{
	CMapMeshBase::PostLoadFromFile();
	SetMeshRenderColor(m_TintColor);
	SetMeshRenderAlpha(m_RenderAmount);
	if (ConvertLegacyDmeMesh())
		return;
	if (m_pMeshDataAttribute)
	{
		if (CDmePolygonMesh* element = g_pDataModel->GetElement<CDmePolygonMesh>(m_hMeshData))
			ReadMeshDataElement(element);
	}
}
