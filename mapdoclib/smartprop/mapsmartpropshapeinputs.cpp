// The input shapes of a smart-prop node: references rebuilt from the definition's shape inputs (links kept by name),
// one path shape per path input, and the records an evaluation receives.
#include <mapdoclib/smartprop/mapsmartprop.h>

#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/paths/mappath.h>
#include <mapdoclib/smartprop/mapsmartpropshape.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/transform.h>
#include <smartprops/caselessnameindex.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropreferences.h>

namespace
{
// The kinds of shape input a definition declares.
enum : int32
{
	SHAPE_INPUT_PATH = 0,
	SHAPE_INPUT_MESH = 1,
};

struct ShapeLink_t
{
	CUtlString m_Name;
	uint64 m_nTargetReferenceID = 0;
};

// The class a reference of a shape-input kind accepts; null (any node) for a kind without one.
const CMapClassInfo* ShapeInputClass(int32 kind)
{
	if (kind == SHAPE_INPUT_PATH)
		return &CMapPath::GetClassInfo();
	if (kind == SHAPE_INPUT_MESH)
		return &CMapMesh::GetClassInfo();
	return nullptr;
}
} // namespace

void CMapSmartProp::RebuildShapeInputs()
{
	for (CMapSmartPropShapePath* shape : m_ShapePaths)
		delete shape;
	m_ShapePaths.Purge();
	m_ChangedShapeIndices.RemoveAll();

	// Links are kept by reference name, the first of a name winning; the persistent part of a link is its target's
	// reference id, which the world binds back to the node. A hashed index finds them, so a definition of many paths
	// is not compared name against name.
	CUtlVector<ShapeLink_t> links;
	CCaselessNameIndex linkIndex;
	const SmartPropDefinitionResource_t* definition = GetLoadedDefinition();
	if (definition)
	{
		linkIndex.RemoveAll(m_ShapeReferences.Count());
		for (const CMapNodeReference& reference : m_ShapeReferences)
		{
			bool inserted = false;
			linkIndex.FindOrInsert(reference.GetName(), links.Count(), &inserted);
			if (!inserted)
				continue;
			ShapeLink_t& link = links[links.AddToTail()];
			link.m_Name = reference.GetName();
			link.m_nTargetReferenceID = reference.GetTargetReferenceID();
		}
	}
	m_ShapeReferences.Purge();
	if (!definition)
		return;

	CUtlVector<SmartPropPathName_t> inputs;
	CollectDefinitionPathNames(definition, inputs);
	const int count = inputs.Count();
	m_ShapeReferences.SetCount(count);
	m_ShapePaths.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		const char* name = inputs[i].m_Name.Get() ? inputs[i].m_Name.Get() : "";
		const int32 kind = inputs[i].m_nNumber;
		const int linkSlot = linkIndex.Find(name);
		const ShapeLink_t* link = linkSlot >= 0 ? &links[linkIndex.GetEntryIndex(linkSlot)] : nullptr;
		CMapNodeReference& reference = m_ShapeReferences[i];
		reference.SetOwnerNode(this);
		reference.SetTargetClass(ShapeInputClass(kind));
		reference.SetName(name);
		reference.SetTargetReferenceID(link ? link->m_nTargetReferenceID : 0);
		m_ShapePaths[i] = kind == SHAPE_INPUT_PATH ? new CMapSmartPropShapePath : nullptr;
	}
}

void CMapSmartProp::RebindShapeReferences()
{
	CUtlVector<SmartPropPathName_t> inputs;
	CCaselessNameIndex inputIndex;
	bool collected = false;
	for (CMapNodeReference& reference : m_ShapeReferences)
	{
		if (reference.GetOwnerNode() == this)
			continue;
		if (!collected)
		{
			// The inputs' names are distinct, so each is its own first.
			CollectDefinitionPathNames(GetLoadedDefinition(), inputs);
			inputIndex.RemoveAll(inputs.Count());
			for (int i = 0; i < inputs.Count(); ++i)
				inputIndex.FindOrInsert(inputs[i].m_Name.Get(), i);
			collected = true;
		}
		const int slot = inputIndex.Find(reference.GetName());
		const SmartPropPathName_t* input = slot >= 0 ? &inputs[inputIndex.GetEntryIndex(slot)] : nullptr;
		reference.SetTargetClass(input ? ShapeInputClass(input->m_nNumber) : nullptr);
		reference.SetOwnerNode(this);
	}
}

void CMapSmartProp::UpdateShapePath(int index, CMapNode* target)
{
	if (index >= 0 && index < m_ShapePaths.Count() && m_ShapePaths[index])
		m_ShapePaths[index]->SetPath(target);
}

void CMapSmartProp::OnNodeReferenceTargetChanged(CMapNodeReference* reference)
{
	if (m_bReleasingShapeReferences)
		return;
	// Other references of the node (none today) are not shape inputs.
	int index = m_ShapeReferences.Count() - 1;
	while (index >= 0 && &m_ShapeReferences[index] != reference)
		--index;
	if (index < 0)
		return;
	if (m_ChangedShapeIndices.Find(index) < 0)
		m_ChangedShapeIndices.AddToTail(index);
	RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
}

void CMapSmartProp::CollectInputShapes(const matrix3x4_t& transform, CUtlVector<SmartPropShape_t>* out) const
{
	out->RemoveAll();
	if (m_ShapePaths.Count() != m_ShapeReferences.Count())
		return;
	matrix3x4_t unscaled;
	const Vector scale = SplitMatrixScale(transform, unscaled);
	const CTransform parent(Vector(transform[0][3], transform[1][3], transform[2][3]), scale.x,
		Matrix3x4ToQuaternion(unscaled));
	for (int i = 0; i < m_ShapeReferences.Count(); ++i)
	{
		const CMapNodeReference& reference = m_ShapeReferences[i];
		const CMapNode* target = reference.GetTargetNode();
		if (!target)
			continue;
		SmartPropShape_t& shape = (*out)[out->AddToTail()];
		shape.m_pShape = m_ShapePaths[i] ? m_ShapePaths[i]->AsSmartPropShape() : nullptr;
		shape.m_Name = reference.GetName();
		shape.m_Transform = ComposeTransforms(parent,
			CTransform(target->GetOrigin(), 1.0f, AnglesToQuaternion(target->GetAngles())));
	}
}
