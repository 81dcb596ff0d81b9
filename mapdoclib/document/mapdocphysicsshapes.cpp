// Collision shapes of mesh, path and cable nodes: the tool-material rules, shape materials and the hulls or meshes
// built from a mesh's triangles (one set per distinct shape material) or from the collision tube of a path.
#include <mapdoclib/document/mapdocphysicsshapes.h>

#include "../meshes/mapmesh_gather.h"

#include <gamedata/gamedataclass.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/collisionproperties.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/paths/mapcable.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/mesh.h>
#include <meshutils/meshsimplify.h>
#include <plinth0/logging.h>
#include <plinth0/murmurhash.h>
#include <plinth0/hashes.h>
#include <plinth0/strtools.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlstringtoken.h>
#include <toolrenderutils/toolmaterials.h>

#include <cstring>
#include <limits>

namespace
{
// The tool rules share this one group name, and the conflict test in EvaluateToolMaterialCollision
// compares names, so a material that is both playerclip and npcclip keeps the group without a
// warning.
constexpr const char kConditionallySolid[] = "conditionallysolid";
// The group of shapes nothing collides with; their triangles are left out.
constexpr uint8 kNonCollidingGroup = 1;
// The group a solid tool material without a known group falls into.
constexpr uint8 kDefaultSolidGroup = 4;
// Bit 30, added by FillShapeMaterial only when OwningEntityClass finds no class for the node.
constexpr uint64 kNodeOwnedInteractsAs = 0x40000000ull;
// Bits 0, 12, 13, 18 and 19. They are OR-ed into the interacts-with mask, so layers already set
// there survive.
constexpr uint64 kSimulatedInteractsWith = 0xc3001ull;
// Bit 10, cleared again by ApplyEntityClassCollision for a class that is not a static prop.
constexpr uint64 kStaticPropOnlyInteractsAs = 0x400ull;
// The integer attribute that marks a material as not drawn besides "mapbuilder.nodraw".
const CUtlStringToken s_NotDrawnAttribute(0x84ce10ddu);

// One row of the tool-material rules.
struct ToolMaterialCollisionRule_t
{
	// Name of the boolean material attribute that switches the row on; an absent attribute reads
	// as false.
	const char* m_pAttribute;
	// Null leaves the group found so far alone, so such a row can neither replace it nor raise the
	// conflict warning.
	const char* m_pGroup;
	const char* m_pInteractsAs;
	bool m_bSolid;
	// Once such a row has matched, rows below it can no longer clear the solid flag.
	bool m_bForcesSolid;
	// Skips the row when the material is not drawn, even if its attribute is set.
	bool m_bDrawnOnly;
};

// Row order matters. The last matching row with a group wins, layer names are listed in row order,
// and water stands below nonsolid so that it can turn the flag back on. Translucent comes last,
// which puts "window" behind "water" in the list, the form RemoveWindowLayer looks for.
const ToolMaterialCollisionRule_t s_ToolMaterialRules[] = {
	{"mapbuilder.nodraw", nullptr, nullptr, true, false, false},
	{"mapbuilder.nonsolid", nullptr, nullptr, false, false, false},
	{"mapbuilder.ladder", nullptr, "ladder", true, false, false},
	{"mapbuilder.blocklos", kConditionallySolid, "blocklos", true, false, false},
	{"mapbuilder.blocksound", kConditionallySolid, "blocksound", true, false, false},
	{"mapbuilder.passbullets", kConditionallySolid, "passbullets", true, false, false},
	{"mapbuilder.npcclip", kConditionallySolid, "npcclip", true, false, false},
	{"mapbuilder.playerclip", kConditionallySolid, "playerclip", true, false, false},
	{"mapbuilder.sky", kConditionallySolid, "sky", true, false, false},
	{"mapbuilder.water", kConditionallySolid, "water", true, true, false},
	{"mapbuilder.teleportclip", kConditionallySolid, "teleportclip", true, false, false},
	{"mapbuilder.navclip", kConditionallySolid, "navclip", true, false, false},
	{"translucent", kConditionallySolid, "window", true, false, true},
};

// Builds the comma-separated form that LayerListToMask is later given: "sky" and then "window"
// become "sky, window". Null text counts as empty.
void AppendListText(CUtlString& list, const char* text)
{
	if (list.IsEmpty())
		list = text ? text : "";
	else
	{
		list += ", ";
		list += text ? text : "";
	}
}

// Removes every ", window" from a list.
void RemoveWindowLayer(CUtlString& list)
{
	// The separator belongs to the pattern, so "water, window" becomes "water", while a "window"
	// at the very start of a list stays.
	static const char kWindow[] = ", window";
	std::string text(list.Get() ? list.Get() : "");
	for (size_t at = text.find(kWindow); at != std::string::npos; at = text.find(kWindow))
		text.erase(at, sizeof(kWindow) - 1);
	list = text.c_str();
}

// This is a substring test, not a comparison of list entries; a null haystack gives false.
bool ContainsNoCase(const char* haystack, const char* needle)
{
	return haystack && Z_stristr_fast(haystack, needle) != nullptr;
}

// Searches the class itself and then its bases depth first, ignoring case. The depth limit ends
// the recursion should the base classes form a loop.
bool IsOrDerivesFromClassNamed(const CGameDataClass* gameDataClass, const char* name, int depth = 0)
{
	if (!gameDataClass || depth > 64)
		return false;
	if (gameDataClass->GetName() && Z_stricmp_fast(gameDataClass->GetName(), name) == 0)
		return true;
	for (int i = 0; i < gameDataClass->GetBaseClassCount(); ++i)
	{
		if (IsOrDerivesFromClassNamed(gameDataClass->GetBaseClass(i), name, depth + 1))
			return true;
	}
	return false;
}

const char* ClassMetadataString(const CGameDataClass* gameDataClass, const char* key)
{
	// The const_cast only serves to call the lookup; the metadata is read and not changed here.
	const KeyValues3* member = const_cast<KeyValues3&>(gameDataClass->GetMetaData()).FindMemberNoHint(KV3MemberName_t(key), nullptr);
	// A missing member and one that is not a string both give "", which callers treat as not set
	// through HasText.
	return member && member->IsString() ? member->GetString("") : "";
}

CGameDataClass* OwningEntityClass(CMapNode* node)
{
	CMapNode* owner = node ? node->GetOwningEntity() : nullptr;
	// The kind has to be checked before the static_cast below, since an owning entity is handed
	// over as a plain CMapNode.
	if (!owner || !owner->IsKindOfMapClass("CMapGameDataNode"))
		return nullptr;
	return static_cast<CMapGameDataNode*>(owner)->GetClass();
}

bool HasText(const char* text)
{
	return text && text[0];
}

// Shape materials keyed for the de-duplication.
struct ShapeMaterialHash_t
{
	// Hashes what the pointer refers to, not the address, so two separate but equal materials meet
	// in the same bucket.
	uint32 operator()(const PhysicsShapeMaterial_t* material) const { return material->Hash(); }
};
struct ShapeMaterialEqual_t
{
	bool operator()(const PhysicsShapeMaterial_t* a, const PhysicsShapeMaterial_t* b) const { return *a == *b; }
};

// Union-find over the triangles: the piece of every vertex, pieces numbered by first vertex.
int FindConnectedPieces(int vertexCount, const CUtlVector<int32>& indices, CUtlVector<int>& pieceOfVertex)
{
	// Each vertex starts as its own root, so a vertex that no triangle uses ends up as a piece of
	// its own.
	CUtlVector<int> parent;
	parent.SetCount(vertexCount);
	for (int i = 0; i < vertexCount; ++i)
		parent[i] = i;
	auto find = [&](int v) {
		// Path halving: each step hooks a vertex to its grandparent, which keeps later searches
		// short without recursion.
		while (parent[v] != v)
		{
			parent[v] = parent[parent[v]];
			v = parent[v];
		}
		return v;
	};
	// The bound t + 2 ignores an incomplete triple at the end of the indices.
	for (int t = 0; t + 2 < indices.Count(); t += 3)
	{
		// The root a stays valid for both remaining corners because the other root is always hung
		// below it, never the reverse.
		const int a = find(indices[t]);
		for (int c = 1; c < 3; ++c)
		{
			const int b = find(indices[t + c]);
			if (a != b)
				parent[b] = a;
		}
	}
	CUtlVector<int> pieceOfRoot;
	pieceOfRoot.SetCount(vertexCount);
	for (int i = 0; i < vertexCount; ++i)
		pieceOfRoot[i] = -1;
	pieceOfVertex.SetCount(vertexCount);
	int pieces = 0;
	// Numbers follow the lowest vertex of a piece, not triangle order. With triangles (3,4,5) and
	// (0,1,2), vertices 0 to 2 get piece 0 and vertices 3 to 5 get piece 1.
	for (int i = 0; i < vertexCount; ++i)
	{
		const int root = find(i);
		if (pieceOfRoot[root] < 0)
			pieceOfRoot[root] = pieces++;
		pieceOfVertex[i] = pieceOfRoot[root];
	}
	return pieces;
}
} // namespace

PhysicsShapeMaterial_t::PhysicsShapeMaterial_t()
{
	// Equality uses memcmp and the hash reads each word, so the whole block must have defined
	// contents before single entries are set.
	std::memset(m_Surface, 0, sizeof(m_Surface));
	// The surface block is read as 32-bit words, so the floats are copied in as bit patterns; an
	// assignment would convert 0.2 to the integer 0.
	const float initial[3] = {0.015625f, 0.2f, 1.0f};
	std::memcpy(&m_Surface[0], &initial[0], sizeof(float));
	std::memcpy(&m_Surface[1], &initial[1], sizeof(float));
	std::memcpy(&m_Surface[7], &initial[2], sizeof(float));
}

bool PhysicsShapeMaterial_t::operator==(const PhysicsShapeMaterial_t& other) const
{
	// A null name equals an empty one, and case counts. The surface block is compared bit by bit,
	// so 0.0 and -0.0 are different surfaces.
	return std::strcmp(m_SurfaceName.Get() ? m_SurfaceName.Get() : "",
			   other.m_SurfaceName.Get() ? other.m_SurfaceName.Get() : "") == 0 &&
		   m_Attributes == other.m_Attributes && std::memcmp(m_Surface, other.m_Surface, sizeof(m_Surface)) == 0;
}

// Must agree with operator==: two equal materials have to hash alike or DeduplicateShapeMaterials
// would miss the match. That is why a null name is hashed as "" here too.
uint32 PhysicsShapeMaterial_t::Hash() const
{
	const char* name = m_SurfaceName.Get() ? m_SurfaceName.Get() : "";
	uint32 seed = MurmurHash2(name, int(std::strlen(name)), 0x31415926u);
	// The 64-bit masks are folded by XOR of their halves, so layers in the upper 32 bits also
	// affect the hash.
	seed = HashCombine(seed, uint32(m_Attributes.m_nInteractsAs) ^ uint32(m_Attributes.m_nInteractsAs >> 32));
	seed = HashCombine(seed, uint32(m_Attributes.m_nInteractsWith) ^ uint32(m_Attributes.m_nInteractsWith >> 32));
	seed = HashCombine(seed, uint32(m_Attributes.m_nInteractsExclude) ^ uint32(m_Attributes.m_nInteractsExclude >> 32));
	seed = HashCombine(seed, uint32(m_Attributes.m_nReservedA));
	seed = HashCombine(seed, uint32(m_Attributes.m_nReservedB));
	// Packs the small fields into one word, with the group in bits 16 to 23. Group 4 with both
	// reserved fields zero gives 0x00040000.
	seed = HashCombine(seed, uint32(m_Attributes.m_nReservedC) | (uint32(m_Attributes.m_nCollisionGroup) << 16) |
						  (uint32(m_Attributes.m_nReservedD) << 24));
	for (uint32 word : m_Surface)
		seed = HashCombine(seed, word);
	return seed;
}

// Works in two stages: the table rows in order, then the material's named collision property,
// which may overrule the group and solidity the rows chose. Earlier contents of out are discarded.
void EvaluateToolMaterialCollision(MaterialResource_t material, ToolMaterialCollision_t& out)
{
	out = ToolMaterialCollision_t();
	// Worked out before the loop because the translucent row depends on it; either of the two
	// attributes is enough to make the material count as not drawn.
	const bool drawn = !GetMaterialBoolAttribute(material, CUtlStringToken("mapbuilder.nodraw"), false) &&
					   GetMaterialIntAttribute(material, s_NotDrawnAttribute, 0) == 0;
	bool forced = false;
	for (const ToolMaterialCollisionRule_t& rule : s_ToolMaterialRules)
	{
		if (rule.m_bDrawnOnly && !drawn)
			continue;
		if (!GetMaterialBoolAttribute(material, CUtlStringToken(rule.m_pAttribute), false))
			continue;
		// For a material with both nonsolid and water, the nonsolid row clears the flag and the
		// later water row sets it again, so the result is solid.
		if (!rule.m_bSolid && !forced)
			out.m_bSolid = false;
		else if (rule.m_bForcesSolid)
		{
			out.m_bSolid = true;
			forced = true;
		}
		if (rule.m_pGroup)
		{
			// Differing groups only cause a warning; the later row still replaces the group below.
			if (!out.m_CollisionGroup.IsEmpty() && Z_stricmp_fast(out.m_CollisionGroup.Get(), rule.m_pGroup) != 0)
			{
				Log_Warning(LOG_GENERAL, "Trying to assign 2 different collision groups to the same shape! (%s and %s)\n",
					out.m_CollisionGroup.Get(), rule.m_pGroup);
			}
			out.m_CollisionGroup = rule.m_pGroup;
		}
		if (rule.m_pInteractsAs)
			AppendListText(out.m_InteractsAs, rule.m_pInteractsAs);
	}

	const char* propertyName = GetMaterialStringAttribute(material, CUtlStringToken("mapbuilder.collisionproperties"));
	// An empty or unknown property name leaves the result of the rows as it is.
	if (const CCollisionPropertyInfo* property = HasText(propertyName) ? FindCollisionProperty(propertyName) : nullptr)
	{
		CUtlString settings[4];
		property->GetCollisionSettings(settings);
		// Replaces the group even when the property's own is empty; FillShapeMaterial then falls
		// back to the default solid group. The layer lists, in contrast, are added to those of the
		// rows.
		out.m_CollisionGroup = settings[0];
		out.m_bSolid = true;
		AppendListText(out.m_InteractsAs, settings[1].Get());
		AppendListText(out.m_InteractsWith, settings[2].Get());
		AppendListText(out.m_InteractsExclude, settings[3].Get());
	}

	// Water is never seen through as a window.
	if (ContainsNoCase(out.m_InteractsAs.Get(), "water"))
		RemoveWindowLayer(out.m_InteractsAs);
}

// Changes attributes in place, on top of what material and node have set. With reset the class is
// ignored and the shape is simply made non-colliding.
void ApplyEntityClassCollision(const CGameDataClass* gameDataClass, int worldFlags, bool reset,
	PhysicsCollisionAttributes_t& attributes)
{
	if (reset)
	{
		attributes = PhysicsCollisionAttributes_t();
		attributes.m_nCollisionGroup = kNonCollidingGroup;
		return;
	}
	if (!gameDataClass)
		return;
	const bool staticProp = gameDataClass->IsStaticProp();
	constexpr int32 kSolidClassType = 5;
	// A static prop of another class type gets the simulated layers only if the world flag asks
	// for them, and a class that is not a static prop gets them regardless. Deriving from
	// BasePhysicsSimulated adds them even for the solid class type.
	if ((gameDataClass->GetClassType() != kSolidClassType &&
			(!staticProp || (worldFlags & kPhysicsWorldSimulatedCollision))) ||
		IsOrDerivesFromClassNamed(gameDataClass, "BasePhysicsSimulated"))
		attributes.m_nInteractsWith |= kSimulatedInteractsWith;
	IPhysicsSystem* physics = GetPhysicsSystem();
	const char* group = ClassMetadataString(gameDataClass, "collision_group");
	if (physics && HasText(group))
	{
		const int index = physics->FindCollisionGroup(CUtlStringToken(group).GetHashCode());
		// A group name the physics system does not know keeps the group chosen earlier.
		if (index >= 0)
			attributes.m_nCollisionGroup = uint8(index);
	}
	// Runs after the node's own layers were merged, so the bit goes even if the node named that
	// layer itself.
	if (!staticProp)
		attributes.m_nInteractsAs &= ~kStaticPropOnlyInteractsAs;
}

// Fills out in steps and may return early, leaving the remaining fields as the caller set them.
// The caller's starting group therefore decides what becomes of a non-solid or unresolved
// material: group 1 drops the shape, group 0 keeps it.
void FillShapeMaterial(CMapNode* node, int worldFlags, MaterialResource_t material, const char* surfaceOverride,
	const char* group, const char* interactsAs, const char* interactsWith, const char* interactsExclude,
	PhysicsShapeMaterial_t& out)
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	if (!physics)
		return;

	// 1. Surface: the override when the physics system knows it, else the material's own.
	const PhysicsSurfaceEntry_t* entry = nullptr;
	if (HasText(surfaceOverride))
	{
		bool found = false;
		const PhysicsSurfaceEntry_t* candidate =
			physics->FindSurfaceProperty(CUtlStringToken(surfaceOverride).GetHashCode(), &found);
		if (found)
			entry = candidate;
	}
	if (!entry)
	{
		// Without a material the name stays empty and the lookup is made with the hash of "".
		CUtlString surface;
		if (material)
			GetMaterialSurfaceProperty(material, surface);
		bool found = false;
		entry = physics->FindSurfaceProperty(CUtlStringToken(surface.Get() ? surface.Get() : "").GetHashCode(), &found);
	}
	if (!entry)
		return;
	out.m_SurfaceName = entry->m_pName ? entry->m_pName : "";
	physics->CopySurface(entry, out.m_Surface);

	// 2. Tool-material rules.
	PhysicsCollisionAttributes_t& attributes = out.m_Attributes;
	// Without a usable material the rules are skipped and the caller's starting masks and group
	// stay in force for the steps below.
	if (material && IsMaterialUsable(material))
	{
		ToolMaterialCollision_t rules;
		EvaluateToolMaterialCollision(material, rules);
		// Surface name and data are already written at this point, but the attributes are
		// untouched, and neither node settings nor entity class are applied any more.
		if (!rules.m_bSolid)
			return;
		// The three masks are assigned, not merged, so starting values from the caller are lost
		// here; the node's layers further down are merged.
		attributes.m_nInteractsAs = physics->LayerListToMask(rules.m_InteractsAs.Get() ? rules.m_InteractsAs.Get() : "");
		attributes.m_nInteractsWith =
			physics->LayerListToMask(rules.m_InteractsWith.Get() ? rules.m_InteractsWith.Get() : "");
		attributes.m_nInteractsExclude =
			physics->LayerListToMask(rules.m_InteractsExclude.Get() ? rules.m_InteractsExclude.Get() : "");
		const int index = rules.m_CollisionGroup.IsEmpty()
							  ? -1
							  : physics->FindCollisionGroup(CUtlStringToken(rules.m_CollisionGroup.Get()).GetHashCode());
		if (index < 0)
		{
			attributes.m_nCollisionGroup = kDefaultSolidGroup;
			// The default layers are added only if no rule named any. A ladder material has no
			// group and so gets group 4, but keeps just its ladder layer.
			if (rules.m_InteractsAs.IsEmpty())
				attributes.m_nInteractsAs |= physics->GetDefaultInteractsAs();
		}
		else
			attributes.m_nCollisionGroup = uint8(index);
	}

	// 3, 4. The node's own group and layers.
	if (HasText(group))
	{
		// The node's group replaces that of the material, while its layer lists can only add to
		// the masks.
		const int index = physics->FindCollisionGroup(CUtlStringToken(group).GetHashCode());
		if (index >= 0)
			attributes.m_nCollisionGroup = uint8(index);
	}
	if (HasText(interactsAs))
		attributes.m_nInteractsAs |= physics->LayerListToMask(interactsAs);
	if (HasText(interactsWith))
		attributes.m_nInteractsWith |= physics->LayerListToMask(interactsWith);
	if (HasText(interactsExclude))
		attributes.m_nInteractsExclude |= physics->LayerListToMask(interactsExclude);

	// 5. The entity's class has the last word.
	if (const CGameDataClass* gameDataClass = OwningEntityClass(node))
	{
		ApplyEntityClassCollision(gameDataClass, worldFlags, false, attributes);
		return;
	}
	attributes.m_nInteractsAs |= kNodeOwnedInteractsAs;
	if (worldFlags & kPhysicsWorldSimulatedCollision)
		attributes.m_nInteractsWith |= kSimulatedInteractsWith;
}

// For inputs A, B, A it gives unique A, B and indices 0, 1, 0. The order of first appearance is
// kept. Input and unique must be different vectors, as unique is emptied first.
void DeduplicateShapeMaterials(const CUtlVector<PhysicsShapeMaterial_t>& in, CUtlVector<PhysicsShapeMaterial_t>& unique,
	CUtlVector<int>& indexOfInput)
{
	unique.RemoveAll();
	indexOfInput.RemoveAll();
	// The keys point into the input, not into unique, whose elements may move as it grows.
	CUtlHashMap<const PhysicsShapeMaterial_t*, int, ShapeMaterialHash_t, ShapeMaterialEqual_t> seen;
	for (const PhysicsShapeMaterial_t& material : in)
	{
		const int found = seen.Find(&material);
		if (found >= 0)
		{
			indexOfInput.AddToTail(seen.Element(found));
			continue;
		}
		const int index = unique.AddToTail(material);
		seen.Insert(&material, index);
		indexOfInput.AddToTail(index);
	}
}

void CollectMeshPhysicsBuildItems(CMapMesh* mesh, int worldFlags, const CMapInstancePath& /*path*/,
	CUtlVector<PhysicsShapeBuildItem_t>& out)
{
	out.RemoveAll();
	if (!mesh)
		return;
	const CDravikPolyMesh& polyMesh = mesh->GetMesh();

	// Triangles in the node's space, scaled by the node's scale; one material per triangle.
	matrix3x4_t scale;
	const Vector scales = mesh->GetScalesValue();
	MatrixFromScale(scales.x, scales.y, scales.z, scale);
	CUtlVector<Vector> corners;
	CUtlVector<CMaterialHandle> triangleMaterials;
	// The largest finite box, so that the bounds passed to the gather leave no triangle out.
	const Vector unbounded(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
		std::numeric_limits<float>::max());
	// Corners come back three per triangle in the same order as the triangle materials; the loop
	// over t below relies on that.
	GatherEditorMeshGeometry(polyMesh, -unbounded, unbounded, MAPMESH_GATHER_CONTRIBUTES | MAPMESH_GATHER_NO_CULLING,
		scale, nullptr, corners, nullptr, nullptr, &triangleMaterials);

	// One shape material per distinct material of the triangles, each starting as non-colliding.
	CUtlVector<ResourceHandle_t> materials;
	CUtlVector<int> materialOfTriangle;
	for (const CMaterialHandle& handle : triangleMaterials)
	{
		int index = materials.Find(handle.Get());
		if (index < 0)
			index = materials.AddToTail(handle.Get());
		materialOfTriangle.AddToTail(index);
	}
	CUtlVector<PhysicsShapeMaterial_t> shapeMaterials;
	for (ResourceHandle_t material : materials)
	{
		PhysicsShapeMaterial_t& shapeMaterial = shapeMaterials[shapeMaterials.AddToTail()];
		// Set before the skip below and before FillShapeMaterial, which can return without
		// touching the group; such a material is then dropped by GatherCollisionShapes.
		shapeMaterial.m_Attributes.m_nCollisionGroup = kNonCollidingGroup;
		// The resource system's stand-in for a missing material collides no more than the missing one.
		if (!material || !IsMaterialUsable(material) || material == FindFallbackMaterial())
			continue;
		FillShapeMaterial(mesh, worldFlags, material, nullptr, mesh->GetPhysicsGroup(), mesh->GetPhysicsInteractsAs(),
			mesh->GetPhysicsInteractsWith(), mesh->GetPhysicsInteractsExclude(), shapeMaterial);
	}
	CUtlVector<PhysicsShapeMaterial_t> unique;
	CUtlVector<int> itemOfMaterial;
	// Materials that differ only in ways irrelevant to collision now share one item, so their
	// triangles can form a single piece.
	DeduplicateShapeMaterials(shapeMaterials, unique, itemOfMaterial);

	// Corners become shared vertices by exact position, so that triangles of one piece stay joined.
	struct PositionHash_t
	{
		uint32 operator()(const Vector& v) const { return MurmurHash2(&v, int(sizeof(Vector)), 0x5bd1e995u); }
	};
	// Sized once up front: item i, unique[i] and remap[i] belong together, and the references
	// taken into out stay valid.
	out.SetCount(unique.Count());
	CUtlVector<CUtlHashMap<Vector, int, PositionHash_t>> remap;
	remap.SetCount(unique.Count());
	for (int i = 0; i < unique.Count(); ++i)
		out[i].m_Material = unique[i];
	for (int t = 0; t < materialOfTriangle.Count(); ++t)
	{
		// Goes from triangle to material to item. If materials 0 and 2 were merged, triangles of
		// both land in item 0.
		const int item = itemOfMaterial[materialOfTriangle[t]];
		PhysicsShapeBuildItem_t& target = out[item];
		for (int c = 0; c < 3; ++c)
		{
			const Vector& p = corners[t * 3 + c];
			int found = remap[item].Find(p);
			int local;
			if (found < 0)
			{
				// Vertices are flat floats, so the index is taken before the three appends: with
				// 12 floats stored, the new vertex is number 4.
				local = target.m_Vertices.Count() / 3;
				target.m_Vertices.AddToTail(p.x);
				target.m_Vertices.AddToTail(p.y);
				target.m_Vertices.AddToTail(p.z);
				remap[item].Insert(p, local);
			}
			else
				local = remap[item].Element(found);
			target.m_Indices.AddToTail(local);
		}
	}
}

// The outputs start as copies of the item, so the early return hands back the unsimplified
// geometry.
void SimplifyBuildItem(const PhysicsShapeBuildItem_t& item, float errorSquared, CUtlVector<float>& vertices,
	CUtlVector<int32>& indices)
{
	vertices = item.m_Vertices;
	indices = item.m_Indices;
	const int vertexCount = item.m_Vertices.Count() / 3;
	// Written as a negated comparison so that a NaN error also skips the work. Paths arrive with
	// an error of 0 and keep their tube unchanged.
	if (vertexCount < 4 || item.m_Indices.Count() < 6 || !(errorSquared > 0.0f))
		return;
	CMesh input;
	input.AllocateMesh(vertexCount, item.m_Indices.Count(), 3, &GetDefaultMeshAttribute(), 1);
	// One block copy works because the mesh was allocated with three floats per vertex, the same
	// layout as the item.
	std::memcpy(input.Vertex(0), item.m_Vertices.Base(), sizeof(float) * size_t(item.m_Vertices.Count()));
	for (int i = 0; i < item.m_Indices.Count(); ++i)
		input.m_pIndices[i] = item.m_Indices[i];
	// Welding at 1/32 of a unit can already lower the vertex count, before the simplifier removes
	// anything.
	input.WeldVertices(0.03125f, nullptr);
	CMesh simplified;
	SimplifyTriangleMesh(simplified, input, errorSquared);
	vertices.SetCount(simplified.m_nVertexCount * 3);
	for (int v = 0; v < simplified.m_nVertexCount; ++v)
	{
		for (int k = 0; k < 3; ++k)
			vertices[v * 3 + k] = simplified.Vertex(v)[k];
	}
	indices.SetCount(simplified.m_nIndexCount);
	for (int i = 0; i < simplified.m_nIndexCount; ++i)
		indices[i] = simplified.m_pIndices[i];
}

// Values in pieceOfVertex must lie in 0 to pieceCount - 1, since they index the tables directly.
// New hulls are appended; existing entries stay.
void BuildHullsPerPiece(const CUtlVector<float>& vertices, const CUtlVector<int>& pieceOfVertex, int pieceCount,
	CUtlVector<HPhysicsHull>& hulls)
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	if (!physics || pieceCount <= 0)
		return;
	// Counting sort: pieces ascending, vertices in input order within a piece.
	CUtlVector<int> start;
	start.SetCount(pieceCount + 1);
	for (int& s : start)
		s = 0;
	// Counts go one slot up so that the running sum yields start offsets. Pieces 0, 1, 0 give 0,
	// 2, 1 and after summing 0, 2, 3.
	for (int piece : pieceOfVertex)
		++start[piece + 1];
	for (int p = 0; p < pieceCount; ++p)
		start[p + 1] += start[p];
	CUtlVector<Vector> sorted;
	sorted.SetCount(pieceOfVertex.Count());
	// A separate copy is advanced while placing vertices, because start is still needed for the
	// offsets and counts of the hulls.
	CUtlVector<int> cursor;
	cursor.AddMultipleToTail(pieceCount, start.Base());
	for (int v = 0; v < pieceOfVertex.Count(); ++v)
		sorted[cursor[pieceOfVertex[v]]++] = Vector(vertices[v * 3], vertices[v * 3 + 1], vertices[v * 3 + 2]);
	const PhysicsHullBuildParams_t params;
	for (int p = 0; p < pieceCount; ++p)
	{
		const int count = start[p + 1] - start[p];
		if (count <= 0)
			continue;
		// A piece for which no hull could be made is left out, so there may be fewer hulls than
		// pieces.
		if (HPhysicsHull hull = physics->CreateHull(count, sorted.Base() + start[p], &params))
			hulls.AddToTail(hull);
	}
}

namespace
{
// A path (or cable) with static collision: one item of its collision tube, starting in group 0 so that a non-solid
// cable material still keeps the tube; the surface may be named by the entity key.
void CollectPathPhysicsBuildItem(CMapPath* path, int worldFlags, CUtlVector<PhysicsShapeBuildItem_t>& items)
{
	if (!path->HasStaticCollision())
		return;
	CUtlVector<int32> indices;
	CUtlVector<Vector> positions;
	path->BuildCollisionMesh(&indices, &positions, nullptr);
	PhysicsShapeBuildItem_t& item = items[items.AddToTail()];
	item.m_Material.m_Attributes.m_nCollisionGroup = 0;
	item.m_Vertices.SetCount(positions.Count() * 3);
	for (int v = 0; v < positions.Count(); ++v)
	{
		item.m_Vertices[v * 3] = positions[v].x;
		item.m_Vertices[v * 3 + 1] = positions[v].y;
		item.m_Vertices[v * 3 + 2] = positions[v].z;
	}
	item.m_Indices = indices;
	// Only a cable supplies a material. For other paths the surface comes from the key or the
	// empty-name lookup, and the tool rules are skipped.
	const CMapCable* cable = path->IsKindOfMapClass("CMapCable") ? static_cast<const CMapCable*>(path) : nullptr;
	FillShapeMaterial(path, worldFlags, cable ? cable->GetMaterial().Get() : nullptr, path->GetKeyValue("surface_properties"),
		nullptr, nullptr, nullptr, nullptr, item.m_Material);
}
} // namespace

// Collects build items, bends them, simplifies them and then creates the physics objects. A node
// that is neither mesh nor path yields an empty result.
void GatherCollisionShapes(CMapNode* node, int worldFlags, const CMapInstancePath& path,
	const CLatticeDeformer* deformer, const CollisionNameFilter* nameFilter, CUtlVector<PhysicsShape_t>& out,
	bool* simplified)
{
	out.RemoveAll();
	if (simplified)
		*simplified = false;
	IPhysicsSystem* physics = GetPhysicsSystem();
	if (!node || !physics)
		return;
	const int32 type = node->GetPhysicsType();
	if (type == MAP_PHYSICS_SHAPES_NONE)
		return;

	CUtlVector<PhysicsShapeBuildItem_t> items;
	float errorSquared = 0.0f;
	if (CMapNode* meshNode = node->AsMapMesh())
	{
		CollectMeshPhysicsBuildItems(static_cast<CMapMesh*>(meshNode), worldFlags, path, items);
		errorSquared = node->GetPhysicsSimplificationErrorSquared();
	}
	else if (node->IsKindOfMapClass("CMapPath"))
	{
		CollectPathPhysicsBuildItem(static_cast<CMapPath*>(node), worldFlags, items);
	}

	// Bending comes before simplification and hull building, so both work on the final form. A
	// hull made earlier would enclose the unbent points.
	if (deformer)
	{
		matrix3x4_t nodeToWorld;
		path.GetNodeWorldTransform(node, nodeToWorld);
		for (PhysicsShapeBuildItem_t& item : items)
		{
			CUtlVector<Vector> points;
			for (int v = 0; v + 2 < item.m_Vertices.Count(); v += 3)
				points.AddToTail(Vector(item.m_Vertices[v], item.m_Vertices[v + 1], item.m_Vertices[v + 2]));
			deformer->DeformVertices(nodeToWorld, &points, nullptr, nullptr);
			// Only positions are written back; the triangle indices stay valid because the points
			// keep their order.
			for (int v = 0; v < points.Count(); ++v)
			{
				item.m_Vertices[v * 3] = points[v].x;
				item.m_Vertices[v * 3 + 1] = points[v].y;
				item.m_Vertices[v * 3 + 2] = points[v].z;
			}
		}
	}

	for (const PhysicsShapeBuildItem_t& item : items)
	{
		// This is where non-solid mesh materials disappear, along with items that hold too little
		// data for a triangle.
		if (item.m_Material.m_Attributes.m_nCollisionGroup == kNonCollidingGroup || item.m_Vertices.Count() < 3 ||
			item.m_Indices.Count() < 3)
			continue;
		if (nameFilter && !nameFilter->Contains(item.m_Material.m_SurfaceName.Get() ? item.m_Material.m_SurfaceName.Get() : ""))
			continue;
		CUtlVector<float> vertices;
		CUtlVector<int32> indices;
		SimplifyBuildItem(item, errorSquared, vertices, indices);
		// Detects a change by the counts alone, and one altered item is enough to set the flag for
		// the whole node.
		if (simplified && (vertices.Count() != item.m_Vertices.Count() || indices.Count() != item.m_Indices.Count()))
			*simplified = true;

		auto addShape = [&](HPhysicsHull hull, HPhysicsMesh mesh) {
			// A failed creation returns a null handle and adds no entry, so each shape in out
			// holds a hull or a mesh.
			if (!hull && !mesh)
				return;
			PhysicsShape_t& shape = out[out.AddToTail()];
			shape.m_Material = item.m_Material;
			shape.m_hHull = hull;
			shape.m_hMesh = mesh;
		};
		const int vertexCount = vertices.Count() / 3;
		// Relies on Vector being three packed floats. The pointer is only good while vertices is
		// left unchanged in this pass.
		const Vector* points = reinterpret_cast<const Vector*>(vertices.Base());
		if (type == MAP_PHYSICS_SHAPES_ONE_HULL)
			addShape(physics->CreateHull(vertexCount, points, nullptr), nullptr);
		else if (type == MAP_PHYSICS_SHAPES_HULL_PER_PIECE)
		{
			CUtlVector<int> pieceOfVertex;
			// Pieces are found on the simplified geometry and separately for each item, so a
			// connected mesh with two distinct shape materials still gives at least two pieces.
			const int pieces = FindConnectedPieces(vertexCount, indices, pieceOfVertex);
			CUtlVector<HPhysicsHull> hulls;
			BuildHullsPerPiece(vertices, pieceOfVertex, pieces, hulls);
			for (HPhysicsHull hull : hulls)
				addShape(hull, nullptr);
		}
		else if (type == MAP_PHYSICS_SHAPES_MESH)
			addShape(nullptr, physics->CreateMesh(indices.Count() / 3, indices.Base(), vertexCount, points));
	}
}
