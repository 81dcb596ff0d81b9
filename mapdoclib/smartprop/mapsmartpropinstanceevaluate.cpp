// Evaluation of a smart-prop instance: the definition run in world space under the instance's world transform, the
// output and locator records then kept relative to the node.
#include <mapdoclib/smartprop/mapsmartpropinstance.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/smartprop/mapdocsmartpropevaluator.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <mathlib/matrix3x4.h>
#include <smartprops/smartpropevaluator.h>

#include <cmath>

namespace
{
// The markup attributes the evaluation reads: the node's own, its ancestors' where it names nothing, then those of
// the instances of the placement, the innermost last.
class CNodeAttributeScopes final : public ISmartPropAttributeScopeSource
{
public:
	CNodeAttributeScopes(const CMapNode* node, const CMapInstancePath& path) : m_pNode(node), m_Path(path) {}
	void AddAttributeScopes(CSmartPropEvaluationContext& context) const override
	{
		CMapNode::CollectAttributeScopes(m_pNode, 1, &m_Path, &context);
	}

private:
	const CMapNode* m_pNode;
	const CMapInstancePath& m_Path;
};
} // namespace

bool CMapSmartPropInstance::Update(bool allowed, const CUtlVector<SmartPropElementAction_t>* actions,
	SmartPropConfiguration_t& inputs)
{
	bool evaluated = false;
	// A node that blocks evaluation still gets its first output.
	if (allowed || m_Output.PartCount() == 0)
	{
		Evaluate(actions, inputs);
		evaluated = true;
	}
	// The records only serve editing, which a blocked node or one under an active deformer does not offer.
	if (!allowed || (m_pSmartProp && GetActiveDeformerForNode(m_pSmartProp)))
	{
		m_LocatorRecords.RemoveAll();
		m_ElementRecords.RemoveAll();
	}
	m_bNeedsUpdate = false;
	return evaluated;
}

void CMapSmartPropInstance::Evaluate(const CUtlVector<SmartPropElementAction_t>* actions, SmartPropConfiguration_t& inputs)
{
	// Emptied, not freed: the evaluation below fills it again, mostly to the same size.
	m_Output.RemoveAll();
	m_Items.RemoveAll();
	m_LocatorRecords.RemoveAll();
	m_ElementRecords.RemoveAll();
	const SmartPropDefinitionResource_t* definition = m_pSmartProp ? m_pSmartProp->GetLoadedDefinition() : nullptr;
	if (!definition || !m_pSmartProp->GetMapDoc())
		return;

	// Inside a prefab a constrained smart prop traces only the prefab's own world.
	CMapWorld* traceWorld =
		m_pSmartProp->GetConstrainToPrefab() ? m_pSmartProp->GetWorld() : m_pSmartProp->GetMapDoc()->GetWorld();

	// The root carries the node's uniform scale; the locator records come back with the matrix's largest axis scale.
	matrix3x4_t world, axes;
	GetWorldMatrix(world);
	const Vector scales = SplitMatrixScale(world, axes);
	const Quaternion rotation = Matrix3x4ToQuaternion(axes);
	const Vector position(world[0][3], world[1][3], world[2][3]);
	const CTransform root(position, m_pSmartProp->GetScalesValue().x, rotation);
	const float locatorScale = std::fmax(std::fabs(scales.x), std::fmax(std::fabs(scales.y), std::fabs(scales.z)));
	const CTransform locatorRoot(position, locatorScale, rotation);

	// The linked shapes are siblings of the node: the path's own placement carries them into world space, where the
	// evaluation works.
	matrix3x4_t pathTransform;
	m_InstancePath.GetTransform(pathTransform);
	CUtlVector<SmartPropShape_t> shapes;
	m_pSmartProp->CollectInputShapes(pathTransform, &shapes);

	SmartPropEvaluationRequest_t request;
	CMapDocSmartPropEvaluator host(traceWorld);
	request.m_pHost = &host;
	request.m_pShapes = &shapes;
	request.m_pDefinition = definition;
	request.m_Transform = root;
	m_pSmartProp->GetRenderColor(&request.m_TintColor);
	request.m_pParameterValues = &inputs.GetValueStore();
	request.m_pElementConfigs = &inputs.m_ElementConfigs;
	request.m_pElementActions = actions;
	request.m_pLocatorsOut = &m_LocatorRecords;
	request.m_pChoiceHandlesOut = &m_ElementRecords;
	const CNodeAttributeScopes scopes(m_pSmartProp, m_InstancePath);
	request.m_pAttributeScopes = &scopes;
	EvaluateSmartPropDefinition(request, m_Output);
	// The evaluation appended settings of elements it met for the first time; their lookup must see them.
	inputs.RebuildPathIndex();

	// Kept relative to the node, so that moving the node moves the parts without a new evaluation.
	m_Output.Transform(InvertTransform(root));
	const CTransform toLocatorSpace = InvertTransform(locatorRoot);
	for (SmartPropLocator_t& locator : m_LocatorRecords)
		locator.m_Transform = ComposeTransforms(toLocatorSpace, locator.m_Transform);
}
