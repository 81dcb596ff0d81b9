// The path entity of a rope chain: one path_particle_rope with a path node per chain member, from the node data
// the chain wrote into its first block.
#include <zmftozmap/zmftozmap.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/paths/mappath.h>
#include <mathlib/pathcurve.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_format.h>

#include <cstdlib>

namespace
{
struct RopePathKey_t
{
	const char* m_pName;
	const char* m_pValue;
};

const RopePathKey_t kRopePathKeys[] = {
	{"radius", "0.5"},
	{"max_simulation_time", "5.0"},
	{"slack", "0.0"},
	{"particle_spacing", "30.0"},
	{"effect_name", "particles/entity/path_particle_cable_static.zpcf"},
};

// The old rope keys that the path and its nodes now carry, or that the new entity has no use for.
const char* const kRopeBlockKeysRemoved[] = {"classname", "origin", "angles", "Barbed", "Breakable", "Collide",
	"Dangling", "MoveSpeed", "nextKey", "PositionInterpolator", "Subdiv", "Width", "pathNodes",
	"pathNodeRadiusScales", "Type", "spawnflags", "mingpulevel", "mincpulevel", "Slack"};

float RopeScaleValue(const KeyValues3* element)
{
	switch (element->GetType())
	{
	case KV3_TYPE_BOOL:
	case KV3_TYPE_INT:
	case KV3_TYPE_UINT:
	case KV3_TYPE_DOUBLE:
		return element->GetFloat(0.0f);
	case KV3_TYPE_STRING:
		return float(std::atof(element->GetString("")));
	default:
		return 0.0f;
	}
}

void ReadRopeRadiusScales(const char* text, CUtlVector<float>& out)
{
	if (!text || !*text)
		return;
	KeyValues3 list;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&list, &error, text) || list.GetType() != KV3_TYPE_ARRAY)
		return;
	for (int i = 0; i < list.GetArrayElementCount(); ++i)
		out.AddToTail(RopeScaleValue(list.GetArrayElement(i)));
}
} // namespace

CMapNode* CZMFtoZMAP::ConstructPathParticleRope(KeyValues* block, CMapNode* parent)
{
	if (!block || !m_pDoc)
		return nullptr;
	CMapPath* path = CreateMapPath(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
	if (!path)
		return nullptr;
	path->SetClassName("path_particle_rope", false);
	path->SetInterpolationType(PATH_INTERPOLATION_TYPE_LINEAR);
	for (const RopePathKey_t& key : kRopePathKeys)
		path->SetKeyValue(key.m_pName, key.m_pValue);
	m_pDoc->AddObject(path, parent);

	CUtlVector<PathCurvePoint_t> nodes;
	const char* nodesText = block->GetString("pathNodes", "");
	if (*nodesText)
		PathCurvePointsFromKV3Text(nodesText, nodes);
	CUtlVector<float> scales;
	ReadRopeRadiusScales(block->GetString("pathNodeRadiusScales", ""), scales);

	for (int i = 0; i < nodes.Count(); ++i)
	{
		CMapPathNode* node = CreateMapPathNode(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
		if (!node)
			continue;
		node->SetOrderKey(CPathNodeOrderKey{int32(i)});
		const Vec3D<float>& p = nodes[i].m_vPosition;
		node->SetOrigin(Vector(p.x, p.y, p.z));
		// Tangent mode 0: the rope runs straight between its members, whatever the node data's tangents say.
		node->SetTangent(0, 0, Vector(0.0f, 0.0f, 0.0f), false);
		node->SetTangent(1, 0, Vector(0.0f, 0.0f, 0.0f), false);
		node->SetClassName("path_node_particle_rope", false);
		char scale[64];
		Z_snprintf(scale, sizeof(scale), "%g", double(i < scales.Count() ? scales[i] : 0.0f));
		node->SetKeyValue("radius_scale", scale);
		m_pDoc->AddObject(node, path);
	}

	for (const char* key : kRopeBlockKeysRemoved)
		block->FindAndDeleteSubKey(key);
	return path;
}
