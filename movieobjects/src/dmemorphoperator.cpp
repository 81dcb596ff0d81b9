// The morph operator.
#include <movieobjects/dmemorphoperator.h>

#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>

#include "dmemesh_names.h"
#include "dmereferrers.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <plinth0/logging.h>

#include <optional>

// Drives a mesh's delta state weights from a list of named weight elements. Operate turns each
// entry's name into a delta state index and writes the entry's weight there, while the two
// attribute methods report the weights and geometry as inputs and the mesh's own arrays as
// outputs. The mesh is held by handle and looked up on each use, so without one Operate does
// nothing.
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeMorphOperator, CDmeMorphOperator, CDmeOperator, 1)
DEFINE_DME_ELEMENT_CLASS(CDmeMorphOperator)

namespace
{
constexpr const char* s_GeometryArrays[] = {"coordinates", "normals", "textureCoordinates"};

void AddPresent(const CDmElement* pElement, const char* name, CUtlVector<CDmAttribute*>& attrs)
{
	if (CDmAttribute* pAttr = pElement->FindAttribute(name))
		attrs.AddToTail(pAttr);
}
} // namespace

CDmeMorphOperator::~CDmeMorphOperator()
{
	// The attributes are bound to members of this object, so they must go here, while those
	// members still exist.
	DmeReleaseMemberAttributes(this);
}

void CDmeMorphOperator::OnConstruction()
{
	CDmeOperator::OnConstruction();
	AddMemberAttribute(this, "mesh", AT_ELEMENT, &m_hMesh, FATTRIB_HAS_CALLBACK, "DmeMesh");
	m_pDeltaStateWeights =
		AddMemberAttribute(this, "deltaStateWeights", AT_ELEMENT_ARRAY, &m_DeltaStateWeights, FATTRIB_MUSTCOPY);
	AddMemberAttribute(this, "baseStateName", AT_STRING, &m_BaseStateName, FATTRIB_TOPOLOGICAL);
}

CDmeMesh* CDmeMorphOperator::GetMesh() const
{
	return g_pDataModel->GetElement<CDmeMesh>(m_hMesh);
}

void CDmeMorphOperator::SetMesh(CDmeMesh* pMesh)
{
	// Set through the attribute rather than by writing m_hMesh, so the data model sees the change.
	// A null mesh stores the invalid handle.
	SetValue("mesh", pMesh ? pMesh->GetHandle() : DMELEMENT_HANDLE_INVALID);
}

CDmElement* CDmeMorphOperator::AddDeltaStateWeight(const char* name, float weight)
{
	CDmElement* pWeight = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", name, GetFileId()));
	if (!pWeight)
		return nullptr;
	pWeight->SetValue("weight", weight);
	CDmArrayRef<DmElementHandle_t>(m_pDeltaStateWeights).AddToTail(pWeight->GetHandle());
	return pWeight;
}

void CDmeMorphOperator::Operate()
{
	CDmeMesh* pMesh = GetMesh();
	if (!pMesh)
		return;
	// Each entry finds its state by name: past a few entries the names are indexed once, so a pass costs the
	// entries plus the states instead of their product. Setting weights changes no state name.
	constexpr int INDEXED_FROM = 8;
	std::optional<CDmeDeltaStateNameIndex> names;
	// With 7 entries the optional stays empty and each name is searched on the mesh; with 8 the
	// index is built. It lives for this call only, so the next pass sees renamed or added states.
	if (m_DeltaStateWeights.Count() >= INDEXED_FROM)
		names.emplace(*pMesh);
	for (DmElementHandle_t hEntry : m_DeltaStateWeights)
	{
		const CDmElement* pEntry = g_pDataModel->GetElement(hEntry);
		if (!pEntry)
			continue;
		const CDmAttribute* pWeight = pEntry->FindAttribute("weight");
		// An entry without a "weight" attribute writes 0 to its state instead of leaving the
		// former weight. If two entries name the same state, the later one wins.
		const float weight = pWeight ? pWeight->GetValue<float>() : 0.0f;
		const int index =
			names ? names->Find(pEntry->GetName(), true) : pMesh->FindDeltaStateIndex(pEntry->GetName(), true);
		if (index < 0)
			Msg("MorphOperator::Operate: invalid delta state name: %s\n", pEntry->GetName());
		else
			pMesh->SetDeltaStateWeight(index, 0, weight);
	}
}

void CDmeMorphOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	// The weights are listed before the mesh is checked, so they are reported even when there is
	// no mesh.
	for (DmElementHandle_t hEntry : m_DeltaStateWeights)
		if (const CDmElement* pEntry = g_pDataModel->GetElement(hEntry))
			AddPresent(pEntry, "weight", attrs);
	const CDmeMesh* pMesh = GetMesh();
	if (!pMesh)
		return;
	if (const CDmeVertexData* pBase = pMesh->FindBaseState(m_BaseStateName.String()))
		for (const char* name : s_GeometryArrays)
			AddPresent(pBase, name, attrs);
	// Delta states count as inputs whether or not a weight entry names them.
	for (int i = 0; i < pMesh->DeltaStateCount(); ++i)
	{
		const CDmElement* pDelta = pMesh->GetDeltaState(i);
		if (!pDelta)
			continue;
		AddPresent(pDelta, "indices", attrs);
		for (const char* name : s_GeometryArrays)
			AddPresent(pDelta, name, attrs);
	}
}

void CDmeMorphOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	if (const CDmeMesh* pMesh = GetMesh())
		for (const char* name : s_GeometryArrays)
			AddPresent(pMesh, name, attrs);
}
