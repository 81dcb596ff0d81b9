// The compile keys of paths and path nodes and the path's exported vertex streams: the control points and the
// per-node lists as header-less KV3 text, the node's place on its path, and the samples at the snapshot spacing.
#include <mapdoclib/paths/mappath.h>
#include <mapdoclib/paths/mappathexport.h>

#include "../nodes/bytespinlock.h"
#include "../nodes/mapdoclog.h"
#include "pathcontrolcache.h"
#include "pathnodekeys.h"

#include <datamodel/datamodel.h>
#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatavariable.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/particlesnapshots.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/nameddatastream.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char* const kDefaultPathNodeClassForKeys = "path_node_generic";

bool SaveListText(const KeyValues3& list, CUtlString* out)
{
	CUtlString error;
	if (SaveKV3Text_NoHeader(&list, &error, out))
		return true;
	*out = "";
	return false;
}

// "%i: %s;" per named node. A name holding ";" would make the list ambiguous, so it is left out (once per node with
// a warning naming it); the key is still written when any node has a name.
bool FormatPathNodeNames(
	const CUtlVector<CMapPathNode*>& nodes, const CUtlVector<PathNodeKeys_t>& keys, std::string* out)
{
	out->clear();
	bool anyName = false;
	CUtlVector<const CMapPathNode*> warned;
	char piece[32];
	for (int i = 0; i < nodes.Count(); ++i)
	{
		const char* name = keys[i].m_pName;
		if (!name || !*name)
			continue;
		anyName = true;
		if (std::strchr(name, ';'))
		{
			if (warned.Find(nodes[i]) < 0)
			{
				warned.AddToTail(nodes[i]);
				Log_Warning(GetMapDocLogChannel(),
					"Path node \"%s\" (node id %d): its name \"%s\" holds \";\" and is left out of \"pathNodeNames\"\n",
					nodes[i]->GetName(), nodes[i]->GetNodeID(), name);
			}
			continue;
		}
		std::snprintf(piece, sizeof(piece), "%i: ", i);
		*out += piece;
		*out += name;
		*out += ';';
	}
	return anyName;
}

// The type ids the per-node key lists know; every other type writes the key's text. A node without a value for the
// key (absent or empty) gets the type's default.
void SetPathNodeKeyElement(KeyValues3* element, const CMapPathNode* node, const char* key, int32 type)
{
	const char* raw = node->GetKeyValue(key);
	const bool has = raw && *raw;
	switch (type)
	{
	case GDVT_INTEGER: element->SetInt(has ? node->GetKeyValueInt(key, 0) : 0); break;
	case GDVT_COLOR255:
	case GDVT_COLOR255ALPHA:
	{
		const Color white(255, 255, 255, 255);
		Color color = white;
		if (has)
			node->GetKeyValueColor(&color, key, white);
		element->SetColor(color);
		break;
	}
	case GDVT_VECTOR:
	{
		Vector v(0.0f, 0.0f, 0.0f);
		if (has)
			node->GetKeyValueVector(&v, key, v);
		const float values[3] = {v.x, v.y, v.z};
		element->SetFloatArray(3, values, KV3_SUBTYPE_VECTOR);
		break;
	}
	case GDVT_FLOAT: element->SetDouble(has ? node->GetKeyValueFloat(key, 0.0f) : 0.0, KV3_SUBTYPE_FLOAT32); break;
	case GDVT_BOOLEAN: element->SetBool(has && node->GetKeyValueBool(key, false)); break;
	case GDVT_VECTOR2D:
	{
		Vector2D v(0.0f, 0.0f);
		if (has)
			node->GetKeyValueVector2D(&v, key, v);
		const float values[2] = {v.x, v.y};
		element->SetFloatArray(2, values, KV3_SUBTYPE_VECTOR2D);
		break;
	}
	default: element->SetString(has ? raw : ""); break;
	}
}

// Each node's keys of wanted, one walk per node, the walks side by side.
void ReadAllPathNodeKeys(const CUtlVector<CMapPathNode*>& nodes, uint32 wanted, CUtlVector<PathNodeKeys_t>* out)
{
	out->SetCount(nodes.Count());
	ReadPathNodeKeysOfNodes(nodes.Base(), nodes.Count(), wanted, out->Base());
}

bool FormatColorsOfKeys(
	const CUtlVector<CMapPathNode*>& nodes, const CUtlVector<PathNodeKeys_t>& keys, CUtlString* out)
{
	CUtlVectorFixedGrowable<Color, kPathNodesOnStack> colors;
	colors.SetCount(nodes.Count());
	bool anyColored = false;
	for (int i = 0; i < nodes.Count(); ++i)
	{
		PathNodeRenderColor(keys[i], &colors[i]);
		anyColored = anyColored || colors[i].r() != 255 || colors[i].g() != 255 || colors[i].b() != 255;
	}
	if (!anyColored)
		return false;
	KeyValues3 list;
	list.SetToEmptyArray();
	list.SetArrayElementCount(nodes.Count());
	for (int i = 0; i < nodes.Count(); ++i)
	{
		const float values[3] = {colors[i].r() / 255.0f, colors[i].g() / 255.0f, colors[i].b() / 255.0f};
		list.GetArrayElement(i)->SetFloatArray(3, values, KV3_SUBTYPE_VECTOR);
	}
	return SaveListText(list, out);
}

bool FormatRadiusScalesOfKeys(const CUtlVector<PathNodeKeys_t>& keys, CUtlString* out)
{
	CUtlVectorFixedGrowable<float, kPathNodesOnStack> scales;
	scales.SetCount(keys.Count());
	bool anyScaled = false;
	for (int i = 0; i < keys.Count(); ++i)
	{
		// A node without the key counts as 0, not as the class default; the game gets the scale the editor's tube
		// shows.
		scales[i] = PathNodeUsableRadiusScale(keys[i]);
		anyScaled = anyScaled || scales[i] != 1.0f;
	}
	if (!anyScaled)
		return false;
	KeyValues3 list;
	list.SetToEmptyArray();
	list.SetArrayElementCount(keys.Count());
	for (int i = 0; i < keys.Count(); ++i)
		list.GetArrayElement(i)->SetDouble(scales[i], KV3_SUBTYPE_FLOAT32);
	return SaveListText(list, out);
}

void WriteVectorKey(KeyValues* block, const char* key, const Vector& v)
{
	char text[128];
	std::snprintf(text, sizeof(text), "%f %f %f", v.x, v.y, v.z);
	block->SetString(key, text);
}
} // namespace

// Per-node lists --------------------------------------------------------------------------------------------------------

bool FormatPathNodeColors(const CUtlVector<CMapPathNode*>& nodes, CUtlString* out)
{
	CUtlVector<PathNodeKeys_t> keys;
	ReadAllPathNodeKeys(nodes, PATH_NODE_KEY_TINT, &keys);
	return FormatColorsOfKeys(nodes, keys, out);
}

bool FormatPathNodeRadiusScales(const CUtlVector<CMapPathNode*>& nodes, CUtlString* out)
{
	CUtlVector<PathNodeKeys_t> keys;
	ReadAllPathNodeKeys(nodes, PATH_NODE_KEY_RADIUS_SCALE, &keys);
	return FormatRadiusScalesOfKeys(keys, out);
}

bool FormatPathNodeKeyValues(const CUtlVector<CMapPathNode*>& nodes, const CGameDataVariable* variable, CUtlString* out)
{
	*out = "";
	if (!variable)
		return false;
	const char* key = variable->GetName();
	bool anyValue = false;
	for (const CMapPathNode* node : nodes)
	{
		const char* raw = node->GetKeyValue(key);
		anyValue = anyValue || (raw && *raw);
	}
	if (!anyValue)
		return false;
	KeyValues3 list;
	list.SetToEmptyArray();
	list.SetArrayElementCount(nodes.Count());
	for (int i = 0; i < nodes.Count(); ++i)
		SetPathNodeKeyElement(list.GetArrayElement(i), nodes[i], key, variable->GetType());
	return SaveListText(list, out);
}

// Compile keys ----------------------------------------------------------------------------------------------------------

bool CMapPathNode::WriteKeyValues(KeyValues* block)
{
	if (!CMapEntity::WriteKeyValues(block))
		return false;
	CMapPath* path = GetParentPath();
	if (!path)
		return true;
	char ids[512];
	if (!CMapNode::FormatUniqueIdPath(path->GetUniqueIdPath(), ids, sizeof(ids), ':'))
		ids[0] = '\0';
	block->SetString("path_uniqueid", ids);
	// The compile writes every node of a path: the index and both neighbours come from one list of the path's
	// nodes, not from a search of the children for each of them.
	int count = 0;
	CMapPathNode* first = nullptr;
	CMapPathNode* last = nullptr;
	CMapPathNode* prev = nullptr;
	CMapPathNode* next = nullptr;
	const int index = path->FindKeptPathNode(this, &count, &first, &last, &prev, &next);
	block->SetInt("path_Index", index);

	const bool wrap = path->IsEffectivelyClosed(count);
	if (index >= 0)
	{
		if (index == 0 && wrap)
			prev = last;
		if (index + 1 == count && wrap)
			next = first;
	}
	else if (wrap)
	{
		next = first; // as the next-node lookup answers for a node it does not find
	}
	matrix3x4_t toNode;
	GetInverseLocalMatrix(toNode);
	WriteVectorKey(block, "in_tangent_local", Matrix3x4RotateVector(toNode, EvaluateTangentBetween(0, prev, next)));
	WriteVectorKey(block, "out_tangent_local", Matrix3x4RotateVector(toNode, EvaluateTangentBetween(1, prev, next)));
	return true;
}

bool CMapPath::WriteKeyValues(KeyValues* block)
{
	// The entity keys wait on the path's own key list; meanwhile the kept control points and the children, which the
	// control points below read next, are asked for.
	const PathControlCache_t* kept = nullptr;
	{
		CByteSpinLock guard(m_nControlCacheLock);
		kept = m_pControlCache;
	}
	if (kept)
		__builtin_prefetch(kept);
	for (const DmElementHandle_t handle : GetChildHandles())
		__builtin_prefetch(g_pDataModel->GetElement(handle));
	if (!CMapEntity::WriteKeyValues(block))
		return false;

	CUtlVector<PathCurvePoint_t> points;
	CUtlVector<CMapPathNode*> nodes;
	GetControlPoints(PATH_SPACE_PATH, &points, &nodes);
	// The nodes' key lists are cold: asked for now, they arrive while the control points are written out.
	PrefetchPathNodeKeyLists(nodes.Base(), nodes.Count());
	CUtlString text;
	if (!PathCurvePointsToKV3Text(points.Base(), points.Count(), text))
		text = "";
	block->SetString("pathNodes", text.Get() ? text.Get() : "");

	// Every node's three keys in one walk of its key list.
	CUtlVector<PathNodeKeys_t> keys;
	ReadAllPathNodeKeys(nodes, PATH_NODE_KEY_NAME | PATH_NODE_KEY_TINT | PATH_NODE_KEY_RADIUS_SCALE, &keys);
	std::string names;
	if (FormatPathNodeNames(nodes, keys, &names))
		block->SetString("pathNodeNames", names.c_str());
	if (FormatColorsOfKeys(nodes, keys, &text))
		block->SetString("pathNodeColors", text.Get());
	if (FormatRadiusScalesOfKeys(keys, &text))
		block->SetString("pathNodeRadiusScales", text.Get());
	if (GetClass() && SupportsLoop())
		block->SetInt("closed_loop", m_bClosedLoop ? 1 : 0);

	const char* nodeClassName = GetClassMetadataString("path_node_class");
	if (!*nodeClassName)
		nodeClassName = kDefaultPathNodeClassForKeys;
	const CEditorGameConfig* config = GetActiveGameConfig();
	const CGameDataClass* nodeClass = config ? config->FindClass(nodeClassName) : nullptr;
	for (int v = 0; nodeClass && v < nodeClass->GetVariableCount(); ++v)
	{
		const CGameDataVariable* variable = nodeClass->GetVariable(v);
		const KeyValues3* target =
			variable ? const_cast<KeyValues3&>(variable->GetMetadata()).FindMemberNoHint("write_to_path_key") : nullptr;
		const char* key = target ? target->GetString("") : nullptr;
		if (!key || !*key)
			continue;
		// Written even when no node has a value: the game reads an empty list then.
		FormatPathNodeKeyValues(nodes, variable, &text);
		block->SetString(key, text.Get() ? text.Get() : "");
	}
	return true;
}

// Vertex streams --------------------------------------------------------------------------------------------------------

void CMapPath::RefreshExportedVertexData()
{
	const ParticleSnapshotHandle_t snapshot = GetParticleSnapshot(this);
	if (!snapshot)
		return;
	CNamedDataStreamSet samples;
	ExportVertexData(&samples);
	UpdateParticleSnapshotFromVertexData(samples, snapshot);
	if (GetMapDoc())
		PostUpdate(MAPNODE_NOTIFY_CHANGED);
}

bool CMapPath::ExportVertexData(CNamedDataStreamSet* out)
{
	if (!out)
		return false;
	// The node step: helpers export first, and what they export stands for the node.
	bool exported = false;
	for (CBaseHelper* helper : GetHelpers())
		exported = (helper && helper->ExportVertexData(out)) || exported;
	if (exported)
		return true;

	CUtlVector<Vector> points, colors;
	CUtlVector<float> radii;
	SamplePath(PATH_SAMPLE_SPACING, m_flParticleSnapshotSpacing, &points, &colors, &radii, nullptr, nullptr, nullptr);
	const int count = points.Count();
	if (count == 0)
		return false;

	// A name already in the set keeps its stream, and that stream gets no values from the path.
	const int32 position = out->AddStream("position", NAMED_DATA_STREAM_POSITION_3D, 0);
	const int32 color = out->AddStream("color", NAMED_DATA_STREAM_GENERIC_VECTOR_3D, 0);
	const int32 radius = out->AddStream("radius", NAMED_DATA_STREAM_GENERIC_FLOAT, 0);
	// The path's own new streams take the samples whole; every other stream of the set grows by default values.
	const auto fill = [&](int32 index, const void* values, int32 words) {
		CNamedDataStream* stream = index >= 0 ? out->GetStream(index) : nullptr;
		if (!stream || stream->m_nWordsPerElement != words || stream->GetElementCount() != 0)
			return false;
		// Every word is copied over at once: no zeroing first.
		stream->m_Data.AddMultipleToTailUninitialized(count * words);
		std::memcpy(stream->m_Data.Base(), values, sizeof(uint32) * size_t(count) * size_t(words));
		return true;
	};
	static_assert(sizeof(Vector) == 3 * sizeof(uint32) && sizeof(float) == sizeof(uint32));
	const bool positionFilled = fill(position, points.Base(), 3);
	const bool colorFilled = fill(color, colors.Base(), 3);
	const bool radiusFilled = fill(radius, radii.Base(), 1);
	for (CNamedDataStream* stream : out->m_Streams)
	{
		if (stream)
			stream->Resize(count);
	}
	out->m_nElementCount = count;
	for (int i = 0; i < count; ++i)
	{
		uint32 words[3];
		if (position >= 0 && !positionFilled)
		{
			std::memcpy(words, &points[i], sizeof(words));
			out->GetStream(position)->SetElement(i, words);
		}
		if (color >= 0 && !colorFilled)
		{
			std::memcpy(words, &colors[i], sizeof(words));
			out->GetStream(color)->SetElement(i, words);
		}
		if (radius >= 0 && !radiusFilled)
		{
			std::memcpy(words, &radii[i], sizeof(float));
			out->GetStream(radius)->SetElement(i, words);
		}
	}
	return true;
}
