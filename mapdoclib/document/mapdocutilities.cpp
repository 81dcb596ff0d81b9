// Entity and light searches, the material replacement list and the model-state conversion.
#include <mapdoclib/document/mapdocutilities.h>

#include "../nodes/mapdoclog.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/filesystem.h>
#include <plinth0/strtools.h>
#include <plinth0/utlbuffer.h>

#include <cstring>
#include <string>

namespace
{
// Pairs one class name with a light type above 0; 0 is kept free as the answer for a class that
// has no row.
struct LightTypeRow_t
{
	const char* m_pszClass;
	int32 m_nType;
};
const LightTypeRow_t kLightTypes[] = {
	{"light_omni", 1},
	{"light_capsule", 1},
	{"light_directional", 2},
	{"light_environment", 2},
	{"light_spot", 3},
	{"light_ortho", 4},
};
// Light classes exported although their light type is 0.
const char* const kOtherLightClasses[] = {"light_barn", "light_rect", "light_omni2"};

// Line ends are not blanks here, so the '\r' of a CRLF line stops a name instead of separating two
// names.
bool IsBlank(char c)
{
	return c == ' ' || c == '\t';
}

// One line of the replacement list; false when it holds no pair.
bool ParseReplacementLine(const char* p, const char* end, MaterialReplacement_t* out)
{
	while (p < end && IsBlank(*p))
		++p;
	const char* first = p;
	while (p < end && !IsBlank(*p) && *p != '\r')
		++p;
	// A pair needs a blank after a non-empty first name. The line "a/b" runs to its end and
	// "a/b\r" stops at the carriage return, so both are refused, as is an empty line.
	if (p >= end || !IsBlank(*p) || p == first)
		return false;
	std::string from(first, p);
	while (p < end && IsBlank(*p))
		++p;
	const char* second = p;
	while (p < end && !IsBlank(*p) && *p != '\r' && *p != '\n')
		++p;
	std::string to(second, p);
	// A three-letter extension is dropped; a name of four characters or fewer stays whole.
	if (to.size() > 4 && to[to.size() - 4] == '.')
		to.resize(to.size() - 4);
	// Both names get forward slashes, so a list may be written with either separator: "a\b" and
	// "a/b" give the same name.
	for (std::string* name : {&from, &to})
	{
		for (char& c : *name)
			c = c == '\\' ? '/' : c;
	}
	out->m_From.Set(from.c_str());
	out->m_To.Set(to.c_str());
	return true;
}

// Gives the faces of every material of the mesh named from (any case) the material to; answers the faces changed.
int32 ReplaceMeshFaceMaterial(CMapMesh* mesh, const char* from, const char* to)
{
	// A null or empty old name or a null new name changes nothing.
	if (!from || !*from || !to)
		return 0;
	// The faces are gathered before the first assignment: the new name joins the mesh's material list.
	CDravikPolyMesh& polyMesh = mesh->GetMesh();
	PolygonMeshHandleList_t faces;
	for (int i = 0; i < polyMesh.GetMaterialCount(); ++i)
	{
		const char* name = polyMesh.GetMaterialName(i);
		// The old name is matched in any case, but a material is skipped only if it already equals
		// the new name exactly. With from "A/b" and to "a/b", a material "A/b" is still
		// reassigned, which corrects its letter case.
		if (!name || Z_stricmp_fast(name, from) != 0 || std::strcmp(name, to) == 0)
			continue;
		PolygonMeshHandleList_t ofMaterial;
		polyMesh.GetFacesWithMaterial(i, ofMaterial);
		faces.AddVectorToTail(ofMaterial);
	}
	if (faces.Count() == 0)
		return 0;
	mesh->AssignMaterialToFaces(faces, to);
	return faces.Count();
}

// The text of a KeyValues3 string literal holding value.
std::string EscapedKV3String(const char* value)
{
	// Quotes, backslashes, newlines, tabs and carriage returns are escaped and other bytes are
	// copied unchanged. The value a"b becomes "a\"b", with the outer quotes included in the
	// result.
	std::string text = "\"";
	for (const char* p = value; *p; ++p)
	{
		switch (*p)
		{
		case '"': text += "\\\""; break;
		case '\\': text += "\\\\"; break;
		case '\n': text += "\\n"; break;
		case '\t': text += "\\t"; break;
		case '\r': text += "\\r"; break;
		default: text += *p; break;
		}
	}
	return text + "\"";
}

// Whether text reads as exactly one KeyValues3 value (nothing before or after it).
bool IsSingleKV3Value(const char* text)
{
	// The text is parsed as the single member of a table. If it holds more than one value, such as
	// 1 followed by a line other = 2, the wrapped form still parses but gives two members, and the
	// count below refuses it.
	const std::string wrapped = std::string("{\nvalue = ") + text + "\n}";
	KeyValues3 parsed;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&parsed, &error, wrapped.c_str(), "generic", "model_state"))
		return false;
	return parsed.IsTable() && parsed.GetMemberCount() == 1 && std::strcmp(parsed.GetMemberNameText(0), "value") == 0;
}

// The result points either into the entity or into *storage, so both must outlive its use. An
// entity with an empty target name is labelled by class and node id.
const char* EntityLabel(const CMapGameDataNode* entity, std::string* storage)
{
	if (*entity->GetTargetName())
		return entity->GetTargetName();
	*storage = std::string(entity->GetClassName()) + " (node id " + std::to_string(entity->GetNodeID()) + ")";
	return storage->c_str();
}
} // namespace

// Compares whole names in any case: "Light_Spot" gives 3, while "light_barn", an unknown class and
// null give 0.
int32 GetLightType(const char* className)
{
	if (!className)
		return 0;
	for (const LightTypeRow_t& row : kLightTypes)
	{
		if (Z_stricmp_fast(row.m_pszClass, className) == 0)
			return row.m_nType;
	}
	return 0;
}

// A null node, or one that is no CMapGameDataNode, fails the cast and gives 0.
int32 GetLightType(const CMapNode* node)
{
	const CMapGameDataNode* entity = dynamic_cast<const CMapGameDataNode*>(node);
	return entity ? GetLightType(entity->GetClassName()) : 0;
}

// Finds candidates by wildcard, narrows them with the two class tables, then adds one entry per
// instance path, so a light with three paths gives three entries with the same node. The output is
// emptied first and stays empty when the search fails.
void CollectLightInstancesInWorld(const CMapWorld* world, CUtlVector<LightInstance_t>* out)
{
	if (!out)
		return;
	out->RemoveAll();
	CUtlVector<CMapNode*> lights;
	if (!FindEntitiesByClassName(world, &lights, "light_*", MAP_SEARCH_VISIBLE_ONLY))
		return;
	for (CMapNode* node : lights)
	{
		const CMapGameDataNode* entity = static_cast<const CMapGameDataNode*>(node);
		// The wildcard is wider than the tables: a class "light_foo" would be found by the search
		// but is dropped here, as it has neither a type nor a row in the second list.
		bool keep = GetLightType(entity->GetClassName()) != 0;
		for (const char* other : kOtherLightClasses)
			keep = keep || Z_stricmp_fast(other, entity->GetClassName()) == 0;
		if (!keep)
			continue;
		CUtlVector<CMapInstancePath> paths;
		CMapNode::GetInstancePaths(node, &paths, 2);
		for (const CMapInstancePath& path : paths)
		{
			// The reference is filled at once, as the next AddToTail may move the elements.
			LightInstance_t& added = (*out)[out->AddToTail()];
			added.m_pNode = node;
			added.m_Path = path;
		}
	}
}

// Empties the output before looking at the document, so a null document leaves an empty list and
// not the results of an earlier call.
void CollectLightInstances(const CMapDoc* doc, CUtlVector<LightInstance_t>* out)
{
	if (!out)
		return;
	out->RemoveAll();
	if (doc)
		CollectLightInstancesInWorld(doc->GetWorld(), out);
}

// Appends to the output, unlike the light searches, so entries of earlier calls stay in front.
// Within one call parents come before their children.
void CollectDescendantEntities(CMapNode* node, CUtlVector<CMapNode*>* out, int32 filterFlags)
{
	if (!node || !out)
		return;
	CUtlVector<CMapNode*> found;
	node->CollectDescendants(&found, "CMapEntity", filterFlags, MAPNODE_ORDER_PARENT_FIRST);
	// Room for the old and new entries is made once, so the loop does not grow the list step by
	// step.
	out->EnsureCapacity(out->Count() + found.Count());
	for (CMapNode* entity : found)
		out->AddToTail(entity);
}

// Appends the pairs in file order without emptying the list. The text needs no closing NUL, as
// length bounds every read; "a/b c/d\nx\n" adds one pair, since the second line has no second
// name.
void ParseMaterialReplacements(const char* text, int64 length, CUtlVector<MaterialReplacement_t>* out)
{
	if (!text || !out)
		return;
	const char* const end = text + length;
	for (const char* line = text; line < end;)
	{
		const char* lineEnd = line;
		while (lineEnd < end && *lineEnd != '\n')
			++lineEnd;
		// A line is text: what follows a NUL byte in it is not part of it.
		const char* textEnd = line;
		while (textEnd < lineEnd && *textEnd)
			++textEnd;
		MaterialReplacement_t replacement;
		if (ParseReplacementLine(line, textEnd, &replacement))
			out->AddToTail(replacement);
		// Steps past the newline; a last line without one ends the loop instead of stepping beyond
		// the text.
		line = lineEnd < end ? lineEnd + 1 : end;
	}
}

// Each replacement works on the result of those before it. With the pairs a to b and b to c, a
// mesh face with a ends as c and is counted twice, so the answer is a number of changes and not of
// distinct faces.
int32 ApplyMaterialReplacements(CMapWorld* world, const CUtlVector<MaterialReplacement_t>& replacements)
{
	if (!world || replacements.Count() == 0)
		return 0;
	CUtlVector<CMapNode*> nodes;
	world->CollectDescendants(&nodes, nullptr, 0, MAPNODE_ORDER_PARENT_FIRST);
	int32 replaced = 0;
	for (CMapNode* node : nodes)
	{
		// The mesh test comes first, so a node that is also an IMapFaceMaterials is handled once,
		// as a mesh.
		if (CMapMesh* mesh = dynamic_cast<CMapMesh*>(node))
		{
			for (const MaterialReplacement_t& replacement : replacements)
				replaced += ReplaceMeshFaceMaterial(mesh, replacement.m_From.Get(), replacement.m_To.Get());
		}
		else if (IMapFaceMaterials* faces = dynamic_cast<IMapFaceMaterials*>(node))
		{
			for (const MaterialReplacement_t& replacement : replacements)
				replaced += faces->ReplaceFaceMaterial(replacement.m_From.Get(), replacement.m_To.Get());
		}
	}
	return replaced;
}

// True means that the file was read, even if it held no pair or no face changed; false means that
// it is absent or unreadable.
bool ReplaceMaterialsFromFile(CMapWorld* world, const char* fileName)
{
	if (!g_pFullFileSystem || !fileName || !g_pFullFileSystem->FileExists(fileName))
		return false;
	CUtlBuffer buffer;
	if (!g_pFullFileSystem->ReadFile(fileName, nullptr, buffer))
		return false;
	CUtlVector<MaterialReplacement_t> replacements;
	ParseMaterialReplacements(static_cast<const char*>(buffer.Base()), buffer.TellPut(), &replacements);
	ApplyMaterialReplacements(world, replacements);
	return true;
}

// Checks first and changes afterwards: a refused entity keeps both keys. An entity with neither
// value counts as converted, and its model_state is left alone.
bool ConvertSkinAndBodygroupsToModelState(CMapGameDataNode* entity)
{
	if (!entity)
		return false;
	const char* skinText = entity->GetKeyValue("skin");
	const char* bodyGroupsText = entity->GetKeyValue("bodygroups");
	// The values are copied before the keys are cleared, as the returned pointers belong to the
	// entity's key values.
	const std::string skin = skinText ? skinText : "";
	const std::string bodyGroups = bodyGroupsText ? bodyGroupsText : "";
	// The body group text goes into the new state unescaped, so it must be one complete value;
	// otherwise it could add members of its own or break the table.
	if (!bodyGroups.empty() && !IsSingleKV3Value(bodyGroups.c_str()))
	{
		std::string label;
		Log_Warning(GetMapDocLogChannel(),
			"Entity '%s': \"bodygroups\" is not one KeyValues3 value; its skin and body groups stay as keys.\n",
			EntityLabel(entity, &label));
		return false;
	}
	entity->ClearKey("skin");
	entity->ClearKey("bodygroups");
	if (skin.empty() && bodyGroups.empty())
		return true;
	std::string state = "{\n";
	// The skin "default", in any case, writes no material_group. If there are no body groups
	// either, the state is an empty table, which is still stored. A skin "red" gives the line
	// material_group = "red".
	if (!skin.empty() && Z_stricmp_fast(skin.c_str(), "default") != 0)
		state += "\tmaterial_group = " + EscapedKV3String(skin.c_str()) + "\n";
	if (!bodyGroups.empty())
		state += "\tbody_groups = " + bodyGroups + "\n";
	state += "}";
	entity->SetKeyValue("model_state", state.c_str());
	return true;
}

// The count also includes entities that had neither key, since the conversion answers true for
// them.
int32 ConvertModelStateOfClass(CMapWorld* world, const char* className)
{
	CUtlVector<CMapNode*> entities;
	if (!FindEntitiesDerivedFromClass(world, &entities, className, 0))
		return 0;
	int32 converted = 0;
	for (CMapNode* node : entities)
		converted += ConvertSkinAndBodygroupsToModelState(static_cast<CMapGameDataNode*>(node)) ? 1 : 0;
	return converted;
}

// Works on the text alone and never asks the disk: empty and "." parts and trailing slashes go,
// while ".." stays. "/a//./b/" becomes "/a/b", and "./a" becomes "a".
void FoldPathSpelling(CUtlString& path)
{
	const char* text = path.Get();
	std::string folded;
	folded.reserve(std::strlen(text));
	std::size_t i = 0;
	// Exactly two leading slashes are kept as a root of their own; three or more count as one, so
	// "///a" becomes "/a". The tests run left to right and stop at the closing NUL of a short
	// path.
	if (text[0] == '/' && text[1] == '/' && text[2] != '/')
	{
		folded = "//";
		i = 2;
	}
	else if (text[0] == '/')
	{
		folded = "/";
		i = 1;
	}
	// The root already ends in a slash, so the first part gets none in front of it.
	bool first = true;
	while (text[i])
	{
		std::size_t end = i;
		while (text[end] && text[end] != '/')
			++end;
		const std::size_t length = end - i;
		if (length > 0 && !(length == 1 && text[i] == '.'))
		{
			if (!first)
				folded += '/';
			folded.append(text + i, length);
			first = false;
		}
		i = text[end] ? end + 1 : end;
	}
	// Set only now, as text points into the string that is being replaced.
	path.Set(folded.c_str());
}
