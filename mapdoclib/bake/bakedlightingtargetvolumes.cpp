// The kinds without vertices: the invalid kind of every node no other kind takes, and the light-probe and fog
// volumes, which the bake lights as volumes of their own.
#include <mapdoclib/bake/bakedlightingtargetkinds.h>

#include <mapdoclib/entities/mapgamedatanode.h>

namespace
{
// Answers for three target kinds that hold no vertices, so position queries leave the caller's
// lists as they were, both lighting setters report false and clearing does nothing. IsTargetNode
// decides from the node itself whether a kind takes it. For the light-probe and fog kinds, the
// description and the bake type ask that question again through TakesTarget before they answer.
// The invalid kind looks at nothing and gives fixed answers. No state is kept between calls.
const char* const kLightProbeClasses[] = {
	"env_light_probe_volume", "env_combined_light_probe_volume", "func_combined_light_probe_volume"};
const char kFogVolumeClass[] = "env_volumetric_fog_volume";

// Null comes back for a null node, for one outside the CMapEntity class and for one that is not a
// CMapGameDataNode, so callers need a single null test.
const CMapGameDataNode* EntityNode(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CMapEntity") ? dynamic_cast<const CMapGameDataNode*>(node) : nullptr;
}

// The question goes through the kind's own IsTargetNode, so the rule for taking a node stands in
// one place per kind. The node is tested for null first.
bool TakesTarget(const IBakedLightingOperations& kind, const CBakedLightingTarget& target)
{
	return target.GetNode() && kind.IsTargetNode(target.GetNode());
}

// The format must hold exactly one %s, which receives the id path. The out string is not tested
// here; both callers do that before the call.
void DescribeTarget(const CBakedLightingTarget& target, const char* format, CUtlString* out)
{
	CUtlString ids;
	FormatBakedLightingIdPath(target.GetIdPath(), &ids);
	out->Format(format, ids.Get());
}
} // namespace

// --- Invalid -----------------------------------------------------------------------------------------------------------

bool CBakedLightingTargetInvalid::IsTargetNode(CMapNode* /*node*/) const
{
	// Refuses every node, null included, so asking which kind takes a node never leads to this
	// one.
	return false;
}

void CBakedLightingTargetInvalid::GetDescription(const CBakedLightingTarget& /*target*/, CUtlString* out) const
{
	// The target is not looked at: the text is written even when it has no node, whereas the other
	// two kinds then leave the string untouched.
	if (out)
		out->Set("Invalid");
}

int32 CBakedLightingTargetInvalid::GetBakeType(const CBakedLightingTarget& /*target*/) const
{
	return BAKED_LIGHTING_NO_BAKE;
}

void CBakedLightingTargetInvalid::GetVertexPositions(const CBakedLightingTarget&, CUtlVector<Vector>*) const {}

void CBakedLightingTargetInvalid::GetVertexPositionsAndNormals(const CBakedLightingTarget&, CUtlVector<Vector>*,
	CUtlVector<Vector>*) const
{
}

bool CBakedLightingTargetInvalid::SetBakedLighting(const CBakedLightingTarget&, int32, const Vector4D*,
	const Vector*) const
{
	return false;
}

bool CBakedLightingTargetInvalid::SetInstanceBakedLighting(const CBakedLightingTarget&, int32, const Vector4D*,
	const Vector*, const Vector*) const
{
	return false;
}

void CBakedLightingTargetInvalid::ClearBakedLighting(const CBakedLightingTarget&) const {}

// --- Light-probe volumes -----------------------------------------------------------------------------------------------

bool CBakedLightingTargetLightProbe::IsTargetNode(CMapNode* node) const
{
	const CMapGameDataNode* entity = EntityNode(node);
	if (!entity)
		return false;
	// One matching name is enough. For example, an env_light_probe_volume without the cubemap key
	// reads the default 0 and is taken, while the same entity with the key set to 1 is refused.
	bool probeClass = false;
	for (const char* name : kLightProbeClasses)
		probeClass = probeClass || entity->ClassNameMatches(name);
	// A volume that takes its lighting from a cubemap has nothing to bake here.
	return probeClass && entity->GetKeyValueInt("light_probe_volume_from_cubemap", 0) == 0;
}

void CBakedLightingTargetLightProbe::GetDescription(const CBakedLightingTarget& target, CUtlString* out) const
{
	// A refused target leaves the caller's string as it was, so an old text in it stays.
	if (out && TakesTarget(*this, target))
		DescribeTarget(target, "Light Probe %s", out);
}

int32 CBakedLightingTargetLightProbe::GetBakeType(const CBakedLightingTarget& target) const
{
	// The node is judged anew on each call: a volume whose cubemap key has become non-zero since
	// the target was made reports no bake.
	return TakesTarget(*this, target) ? BAKED_LIGHTING_PROBE_VOLUME : BAKED_LIGHTING_NO_BAKE;
}

void CBakedLightingTargetLightProbe::GetVertexPositions(const CBakedLightingTarget&, CUtlVector<Vector>*) const {}

void CBakedLightingTargetLightProbe::GetVertexPositionsAndNormals(const CBakedLightingTarget&, CUtlVector<Vector>*,
	CUtlVector<Vector>*) const
{
}

bool CBakedLightingTargetLightProbe::SetBakedLighting(const CBakedLightingTarget&, int32, const Vector4D*,
	const Vector*) const
{
	return false;
}

bool CBakedLightingTargetLightProbe::SetInstanceBakedLighting(const CBakedLightingTarget&, int32, const Vector4D*,
	const Vector*, const Vector*) const
{
	return false;
}

void CBakedLightingTargetLightProbe::ClearBakedLighting(const CBakedLightingTarget&) const {}

// --- Volumetric fog ----------------------------------------------------------------------------------------------------

bool CBakedLightingTargetFogIndirect::IsTargetNode(CMapNode* node) const
{
	const CMapGameDataNode* entity = EntityNode(node);
	// The class name alone decides; no key can turn a fog volume down.
	return entity && entity->ClassNameMatches(kFogVolumeClass);
}

void CBakedLightingTargetFogIndirect::GetDescription(const CBakedLightingTarget& target, CUtlString* out) const
{
	if (out && TakesTarget(*this, target))
		DescribeTarget(target, "Fog Indirect Lighting %s", out);
}

int32 CBakedLightingTargetFogIndirect::GetBakeType(const CBakedLightingTarget& target) const
{
	return TakesTarget(*this, target) ? BAKED_LIGHTING_FOG_INDIRECT : BAKED_LIGHTING_NO_BAKE;
}

void CBakedLightingTargetFogIndirect::GetVertexPositions(const CBakedLightingTarget&, CUtlVector<Vector>*) const {}

void CBakedLightingTargetFogIndirect::GetVertexPositionsAndNormals(const CBakedLightingTarget&, CUtlVector<Vector>*,
	CUtlVector<Vector>*) const
{
}

bool CBakedLightingTargetFogIndirect::SetBakedLighting(const CBakedLightingTarget&, int32, const Vector4D*,
	const Vector*) const
{
	return false;
}

bool CBakedLightingTargetFogIndirect::SetInstanceBakedLighting(const CBakedLightingTarget&, int32, const Vector4D*,
	const Vector*, const Vector*) const
{
	return false;
}

void CBakedLightingTargetFogIndirect::ClearBakedLighting(const CBakedLightingTarget&) const {}
