// Collision shapes of mesh nodes through a recording physics system: the tool-material rules, shape materials,
// shapes per physics type and connected piece, degenerate meshes, non-solid materials and the node's scale.
#include "mapdocphysicstestsupport.h"

#include <mapdoclib/document/collisionproperties.h>
#include <mapdoclib/document/mapdocphysicsdisplay.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <toolrenderutils/toolmaterials.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Loads a material of the scratch mod with the given attribute lines.
struct PhysShapesMaterial_t
{
	// The file has to be written before the handle is looked up by name. The name that
	// WriteMaterial returns is used for that and kept in m_Name, because tests assign a material
	// to a mesh by name rather than by handle.
	PhysShapesMaterial_t(const testsupport::CMaterialTestMod& mod, const std::string& file, const std::string& attributes)
	{
		const std::string name = mod.WriteMaterial(file, "Attributes\n{\n" + attributes + "\n}\n");
		m_Handle.SetByName(name.c_str());
		m_Name = name;
	}
	CMaterialHandle m_Handle;
	std::string m_Name;
};

// Turns a null string into an empty one, so an unset result field compares equal to the "" in the
// tables. Building a std::string from a null pointer would be undefined.
std::string PhysShapesText(const CUtlString& text)
{
	return text.Get() ? text.Get() : "";
}
} // namespace

TEST_F(DocPhysicsTest, ToolMaterialRulesDecideSolidityGroupAndLayers)
{
	// One material and the result expected from the rules. An empty group or layer string means
	// that no rule supplied one.
	struct Case_t
	{
		const char* m_pAttributes;
		bool m_bSolid;
		const char* m_pGroup;
		const char* m_pInteractsAs;
	};
	// The layer text follows a fixed order, not that of the attributes: playerclip is written
	// before ladder, yet the result is "ladder, playerclip". Sky supplies a group and a layer but,
	// unlike water, does not undo the non-solid attribute, so its row stays false.
	const Case_t cases[] = {
		{"", true, "", ""},
		{"\"mapbuilder.nonsolid\" \"1\"", false, "", ""},
		// Water forces solid after the non-solid rule.
		{"\"mapbuilder.nonsolid\" \"1\" \"mapbuilder.water\" \"1\"", true, "conditionallysolid", "water"},
		{"\"mapbuilder.playerclip\" \"1\" \"mapbuilder.ladder\" \"1\"", true, "conditionallysolid", "ladder, playerclip"},
		// Water is never a window, and only drawn materials become windows.
		{"\"mapbuilder.water\" \"1\" \"translucent\" \"1\"", true, "conditionallysolid", "water"},
		{"\"mapbuilder.nodraw\" \"1\" \"translucent\" \"1\"", true, "", ""},
		{"\"translucent\" \"1\"", true, "conditionallysolid", "window"},
		{"\"mapbuilder.sky\" \"1\" \"mapbuilder.nonsolid\" \"1\"", false, "conditionallysolid", "sky"},
	};
	int i = 0;
	for (const Case_t& c : cases)
	{
		// The counter gives each row its own file (rules0.zmat, rules1.zmat and so on), so no row
		// can pick up a material loaded for an earlier one.
		PhysShapesMaterial_t material(m_Mod, "rules" + std::to_string(i++) + ".zmat", c.m_pAttributes);
		// The first row expects a solid result with empty strings, which says little about where
		// it came from. This check ties the result to a material that really loaded.
		ASSERT_TRUE(IsMaterialUsable(material.m_Handle.Get())) << c.m_pAttributes;
		ToolMaterialCollision_t result;
		EvaluateToolMaterialCollision(material.m_Handle.Get(), result);
		EXPECT_EQ(result.m_bSolid, c.m_bSolid) << c.m_pAttributes;
		EXPECT_EQ(PhysShapesText(result.m_CollisionGroup), c.m_pGroup) << c.m_pAttributes;
		EXPECT_EQ(PhysShapesText(result.m_InteractsAs), c.m_pInteractsAs) << c.m_pAttributes;
	}
}

TEST_F(DocPhysicsTest, ANamedCollisionPropertyGivesGroupSolidityAndLayers)
{
	// Collision properties are state shared beyond this fixture, so the test starts from a reset
	// instead of relying on what ran before it.
	ResetCollisionProperties();
	const char text[] = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
						"format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n"
						"{ collision_properties = [\n"
						"  { name = \"Glass\" collision_group = \"breakable\" interact_as = [ \"a\", \"b\" ]"
						" interact_with = [ \"solid\" ] },\n"
						"  { name = \"Bare\" },\n"
						"] }\n";
	// The text must stay an array: sizeof then gives its full length, and the 1 subtracted is the
	// terminating zero. With a pointer, sizeof would give the pointer's size.
	ASSERT_TRUE(LoadCollisionPropertiesFromText(text, int32(sizeof(text) - 1)));
	struct Case_t
	{
		const char* m_pAttributes;
		bool m_bSolid;
		const char* m_pGroup;
		const char* m_pInteractsAs;
		const char* m_pInteractsWith;
		const char* m_pInteractsExclude;
	};
	// The lookup ignores case: "glass", "Glass" and "GLASS" all find the entry named "Glass". A
	// property without a group still replaces the group from the rules, so "Bare" turns the
	// "conditionallysolid" of sky into an empty string. Its layer text is "sky" plus the separator
	// ", " plus an empty list, which leaves the trailing blank.
	const Case_t cases[] = {
		// The property's lists are joined without blanks and appended after the rules' own.
		{"\"mapbuilder.collisionproperties\" \"glass\"", true, "breakable", "a,b", "solid", ""},
		{"\"mapbuilder.ladder\" \"1\" \"mapbuilder.collisionproperties\" \"Glass\"", true, "breakable", "ladder, a,b",
			"solid", ""},
		// A property makes a non-solid material solid again and replaces the rules' group.
		{"\"mapbuilder.nonsolid\" \"1\" \"mapbuilder.playerclip\" \"1\" \"mapbuilder.collisionproperties\" \"GLASS\"",
			true, "breakable", "playerclip, a,b", "solid", ""},
		// An empty list of the property is still appended after a non-empty one.
		{"\"mapbuilder.sky\" \"1\" \"mapbuilder.collisionproperties\" \"Bare\"", true, "", "sky, ", "", ""},
		// An unknown name changes nothing.
		{"\"mapbuilder.nonsolid\" \"1\" \"mapbuilder.collisionproperties\" \"Rubber\"", false, "", "", "", ""},
	};
	int i = 0;
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pAttributes);
		PhysShapesMaterial_t material(m_Mod, "property" + std::to_string(i++) + ".zmat", c.m_pAttributes);
		ASSERT_TRUE(IsMaterialUsable(material.m_Handle.Get()));
		ToolMaterialCollision_t result;
		EvaluateToolMaterialCollision(material.m_Handle.Get(), result);
		EXPECT_EQ(result.m_bSolid, c.m_bSolid);
		EXPECT_EQ(PhysShapesText(result.m_CollisionGroup), c.m_pGroup);
		EXPECT_EQ(PhysShapesText(result.m_InteractsAs), c.m_pInteractsAs);
		EXPECT_EQ(PhysShapesText(result.m_InteractsWith), c.m_pInteractsWith);
		EXPECT_EQ(PhysShapesText(result.m_InteractsExclude), c.m_pInteractsExclude);
	}
	// Removes "Glass" and "Bare" again so that later tests do not see them.
	ResetCollisionProperties();
}

TEST_F(DocPhysicsTest, ShapeMaterialsTakeSurfaceGroupAndNodeLayers)
{
	// The two materials complement each other: this one names a surface but triggers no collision
	// rule, the next one triggers two rules but names no surface.
	PhysShapesMaterial_t plain(m_Mod, "plain.zmat", "\"PhysicsSurfaceProperties\" \"metal\"");
	PhysShapesMaterial_t clip(m_Mod, "clip.zmat", "\"mapbuilder.playerclip\" \"1\" \"mapbuilder.ladder\" \"1\"");
	CMapMesh* mesh = DocPhysicsBox("box", DRAVIK_MESH_PHYSICS_MESH);

	PhysicsShapeMaterial_t a;
	// The null arguments mean that the node overrides nothing, so surface and group come from the
	// material or the defaults.
	FillShapeMaterial(mesh, 0, plain.m_Handle.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, a);
	EXPECT_EQ(PhysShapesText(a.m_SurfaceName), "metal");
	EXPECT_EQ(a.m_Surface[2], 2u);
	// No group from the rules: group 4 with the default layers, and the bit of node-owned collision.
	EXPECT_EQ(a.m_Attributes.m_nCollisionGroup, 4);
	// The ull suffix matters: shifting a plain int by 40 bits would be undefined. The bit
	// 0x40000000 appears again in the next result, while bit 40 does not.
	EXPECT_EQ(a.m_Attributes.m_nInteractsAs, (1ull << 40) | 0x40000000ull);
	EXPECT_EQ(a.m_Attributes.m_nInteractsWith, 0u);

	PhysicsShapeMaterial_t b;
	FillShapeMaterial(mesh, kPhysicsWorldSimulatedCollision, clip.m_Handle.Get(), "metal", "debris", "water",
		"sky", "npcclip", b);
	EXPECT_EQ(PhysShapesText(b.m_SurfaceName), "metal");
	// The clip material alone gives group 5, as the third call shows, so the 2 can only come from
	// "debris".
	EXPECT_EQ(b.m_Attributes.m_nCollisionGroup, 2); // the node's known group wins
	// Layers add up where the group is replaced: ladder and playerclip come from the material and
	// water from the node, which gives the three low bits.
	EXPECT_EQ(b.m_Attributes.m_nInteractsAs, 0x1ull | 0x2ull | 0x4ull | 0x40000000ull);
	EXPECT_EQ(b.m_Attributes.m_nInteractsWith, 0x20ull | 0xc3001ull);
	EXPECT_EQ(b.m_Attributes.m_nInteractsExclude, 0x10ull);

	// An unknown group of the node leaves the material's group in place.
	PhysicsShapeMaterial_t c;
	// With no surface named by either the node or the material, the surface falls back to
	// "default".
	FillShapeMaterial(mesh, 0, clip.m_Handle.Get(), nullptr, "nosuchgroup", nullptr, nullptr, nullptr, c);
	EXPECT_EQ(c.m_Attributes.m_nCollisionGroup, 5);
	EXPECT_EQ(PhysShapesText(c.m_SurfaceName), "default");

	// Equal materials collapse, in first-occurrence order.
	CUtlVector<PhysicsShapeMaterial_t> in;
	in.AddToTail(a);
	in.AddToTail(b);
	in.AddToTail(a);
	CUtlVector<PhysicsShapeMaterial_t> unique;
	CUtlVector<int> index;
	// The index list has one entry per input and points into the unique list. For the input a, b,
	// a the unique list is a, b and the index list is 0, 1, 0.
	DeduplicateShapeMaterials(in, unique, index);
	ASSERT_EQ(unique.Count(), 2);
	EXPECT_TRUE(unique[0] == a);
	EXPECT_TRUE(unique[1] == b);
	EXPECT_EQ(index.Count(), 3);
	EXPECT_EQ(index[2], 0);
	EXPECT_EQ(index[1], 1);
}

TEST_F(DocPhysicsTest, ShapesFollowThePhysicsTypeAndConnectedPieces)
{
	struct Case_t
	{
		int32 m_nType;
		int m_nHulls;
		int m_nMeshes;
	};
	// Two separate boxes in one node.
	const Case_t cases[] = {
		{DRAVIK_MESH_PHYSICS_NONE, 0, 0},
		{DRAVIK_MESH_PHYSICS_CONVEX_SINGLE, 1, 0},
		{DRAVIK_MESH_PHYSICS_CONVEX_MULTI, 2, 0},
		{DRAVIK_MESH_PHYSICS_MESH, 0, 1},
	};
	CMapMesh* mesh = NewMesh("two");
	// The boxes leave a gap from x = 8 to x = 20 and share no vertices, so they count as two
	// connected pieces. The single convex type still wraps both in one hull.
	DravikMeshTest::Box(mesh->GetMesh(), Vector(0, 0, 0), Vector(8, 8, 8));
	DravikMeshTest::Box(mesh->GetMesh(), Vector(20, 0, 0), Vector(28, 8, 8));
	DocPhysicsSetMaterial(mesh, m_Solid);
	m_pDoc->AddObject(mesh);
	for (const Case_t& c : cases)
	{
		mesh->SetPhysicsTypeSetting(DravikMeshPhysicsType_t(c.m_nType));
		CUtlVector<PhysicsShape_t> shapes;
		GatherCollisionShapes(mesh, 0, CMapInstancePath(), nullptr, nullptr, shapes, nullptr);
		int hulls = 0, meshes = 0;
		for (const PhysicsShape_t& shape : shapes)
		{
			// Exactly one of the two handles may be set; a shape with both or with neither fails.
			EXPECT_NE(shape.m_hHull == nullptr, shape.m_hMesh == nullptr);
			hulls += shape.m_hHull ? 1 : 0;
			meshes += shape.m_hMesh ? 1 : 0;
		}
		EXPECT_EQ(hulls, c.m_nHulls) << c.m_nType;
		EXPECT_EQ(meshes, c.m_nMeshes) << c.m_nType;
	}
	// The pieces are the two boxes, each with its own eight corners; the triangle mesh holds both.
	const size_t before = m_Physics.m_Hulls.size();
	mesh->SetPhysicsTypeSetting(DRAVIK_MESH_PHYSICS_CONVEX_MULTI);
	CUtlVector<PhysicsShape_t> shapes;
	GatherCollisionShapes(mesh, 0, CMapInstancePath(), nullptr, nullptr, shapes, nullptr);
	ASSERT_EQ(m_Physics.m_Hulls.size(), before + 2);
	// The recorder already holds hulls from the table loop, so only those added since the count
	// was taken are examined. They must come in the order in which the boxes were added: the first
	// spans x 0 to 8, the second 20 to 28.
	for (size_t h = before; h < m_Physics.m_Hulls.size(); ++h)
	{
		ASSERT_EQ(m_Physics.m_Hulls[h]->m_Points.size(), 8u);
		EXPECT_TRUE(m_Physics.m_Hulls[h]->m_bParams);
		const float x0 = h == before ? 0.0f : 20.0f;
		for (const Vector& p : m_Physics.m_Hulls[h]->m_Points)
			EXPECT_TRUE(p.x == x0 || p.x == x0 + 8.0f) << p.x;
	}
	ASSERT_FALSE(m_Physics.m_Meshes.empty());
	// Two boxes with six faces of two triangles each give 24 triangles. The 16 vertices are eight
	// corners per box, so faces share their corners. The last recorded mesh is still the one from
	// the final table row, since the convex call after it builds only hulls.
	EXPECT_EQ(m_Physics.m_Meshes.back()->m_nTriangles, 24);
	EXPECT_EQ(m_Physics.m_Meshes.back()->m_Vertices.size(), 16u);

	// Refused geometry is left out.
	m_Physics.m_bRefuseGeometry = true;
	// The vector still holds the shapes of the previous call, so a count of zero also shows that
	// gathering replaces its contents instead of appending.
	GatherCollisionShapes(mesh, 0, CMapInstancePath(), nullptr, nullptr, shapes, nullptr);
	EXPECT_EQ(shapes.Count(), 0);
}

TEST_F(DocPhysicsTest, DegenerateMeshesGiveFiniteShapesOrNone)
{
	struct Case_t
	{
		const char* m_pName;
		Vector m_vMins;
		Vector m_vMaxs;
		bool m_bEmpty;
	};
	const Case_t cases[] = {
		{"no faces", Vector(0, 0, 0), Vector(0, 0, 0), true},
		{"a point", Vector(4, 4, 4), Vector(4, 4, 4), false},
		{"flat", Vector(0, 0, 0), Vector(8, 8, 0), false},
		{"a line", Vector(0, 0, 0), Vector(8, 0, 0), false},
	};
	const int32 types[] = {DRAVIK_MESH_PHYSICS_CONVEX_SINGLE, DRAVIK_MESH_PHYSICS_CONVEX_MULTI, DRAVIK_MESH_PHYSICS_MESH};
	// Zero switches the node's simplification override off and 2 switches it on, so each mesh and
	// type runs both without and with simplification.
	const float errors[] = {0.0f, 2.0f};
	for (const Case_t& c : cases)
	{
		CMapMesh* mesh = NewMesh(c.m_pName);
		if (!c.m_bEmpty)
		{
			MapMeshTest::FillBox(mesh, c.m_vMins, c.m_vMaxs);
			DocPhysicsSetMaterial(mesh, m_Solid);
		}
		m_pDoc->AddObject(mesh);
		for (int32 type : types)
		{
			for (float error : errors)
			{
				SCOPED_TRACE(std::string(c.m_pName) + " type " + std::to_string(type) + " error " + std::to_string(error));
				mesh->SetPhysicsTypeSetting(DravikMeshPhysicsType_t(type));
				mesh->SetPhysicsSimplificationOverride(error > 0.0f);
				mesh->SetPhysicsSimplificationError(error);
				CUtlVector<PhysicsShape_t> shapes;
				// Starts as true so that the check for false on the empty mesh proves that the
				// call wrote the flag, even when the override is on.
				bool simplified = true;
				GatherCollisionShapes(mesh, 0, CMapInstancePath(), nullptr, nullptr, shapes, &simplified);
				if (c.m_bEmpty)
				{
					EXPECT_EQ(shapes.Count(), 0);
					EXPECT_FALSE(simplified);
				}
				// No shape count is required for the degenerate boxes: none is acceptable, but a
				// shape that is returned must pass the checks below.
				for (const PhysicsShape_t& shape : shapes)
				{
					std::vector<Vector> points;
					if (shape.m_hHull)
						points = reinterpret_cast<const CPhysRecorder::Hull_t*>(shape.m_hHull)->m_Points;
					else if (shape.m_hMesh)
					{
						const auto* built = reinterpret_cast<const CPhysRecorder::Mesh_t*>(shape.m_hMesh);
						points = built->m_Vertices;
						for (int32 index : built->m_Indices)
						{
							EXPECT_GE(index, 0);
							EXPECT_LT(index, int32(points.size()));
						}
					}
					// Without this, a shape with no points would pass, because the loop after it
					// would have nothing to check.
					EXPECT_FALSE(points.empty());
					for (const Vector& p : points)
					{
						EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
						for (int axis = 0; axis < 3; ++axis)
						{
							// The half unit of slack stays the same when the simplification error
							// is 2. For the flat box, z must stay within -0.5 and 0.5.
							EXPECT_GE(p[axis], c.m_vMins[axis] - 0.5f);
							EXPECT_LE(p[axis], c.m_vMaxs[axis] + 0.5f);
						}
					}
				}
				CUtlVector<float> display;
				CUtlVector<int32> indices;
				CUtlVector<Vector> edges;
				CollectCollisionDisplayGeometry(mesh, CMapInstancePath(), nullptr, nullptr, display, indices, &edges,
					&simplified);
				// The display data is a flat float array with a fixed number of floats per vertex.
				// A remainder would mean a partial vertex, and the quotient is the vertex count
				// that bounds the indices below.
				EXPECT_EQ(display.Count() % kCollisionDisplayVertexFloats, 0);
				for (float value : display)
					EXPECT_FALSE(std::isnan(value));
				for (int32 index : indices)
					EXPECT_LT(index, display.Count() / kCollisionDisplayVertexFloats);
			}
		}
	}
}

TEST_F(DocPhysicsTest, NonSolidAndMissingMaterialsYieldNoShapes)
{
	PhysShapesMaterial_t nonSolid(m_Mod, "nonsolid.zmat", "\"mapbuilder.nonsolid\" \"1\"");
	CMapMesh* mesh = DocPhysicsBox("box", DRAVIK_MESH_PHYSICS_MESH);
	DocPhysicsSetMaterial(mesh, nonSolid.m_Name);
	CUtlVector<PhysicsShape_t> shapes;
	GatherCollisionShapes(mesh, 0, CMapInstancePath(), nullptr, nullptr, shapes, nullptr);
	EXPECT_EQ(shapes.Count(), 0);

	// No file is written under this name, so the mesh refers to a material that cannot be loaded.
	DocPhysicsSetMaterial(mesh, m_Mod.Name("missing.zmat"));
	GatherCollisionShapes(mesh, 0, CMapInstancePath(), nullptr, nullptr, shapes, nullptr);
	EXPECT_EQ(shapes.Count(), 0);

	// The same mesh gives a shape once its material is solid, which shows that the two empty
	// results came from the materials and not from the geometry.
	DocPhysicsSetMaterial(mesh, m_Solid);
	GatherCollisionShapes(mesh, 0, CMapInstancePath(), nullptr, nullptr, shapes, nullptr);
	EXPECT_EQ(shapes.Count(), 1);
}

TEST_F(DocPhysicsTest, TheNodeScaleStretchesTheCollisionVertices)
{
	CMapMesh* mesh = DocPhysicsBox("box", DRAVIK_MESH_PHYSICS_CONVEX_SINGLE);
	mesh->SetScales(Vector(2, 1, 1));
	CUtlVector<PhysicsShape_t> shapes;
	GatherCollisionShapes(mesh, 0, CMapInstancePath(), nullptr, nullptr, shapes, nullptr);
	ASSERT_EQ(shapes.Count(), 1);
	const auto* hull = reinterpret_cast<const CPhysRecorder::Hull_t*>(shapes[0].m_hHull);
	// Starting from zero works only because the box reaches into positive coordinates on each
	// axis.
	Vector maxs(0, 0, 0);
	for (const Vector& p : hull->m_Points)
	{
		maxs.x = std::max(maxs.x, p.x);
		maxs.y = std::max(maxs.y, p.y);
		maxs.z = std::max(maxs.z, p.z);
	}
	// Only x is doubled, from 8 to 16. The scale is thus part of the hull's own points.
	EXPECT_EQ(maxs, Vector(16, 8, 8));
}

TEST_F(DocPhysicsTest, ABodyKeepsOnlyTheShapesItCreated)
{
	CMapDocPhysicsWorld* world = AttachWorld();
	CMapMesh* mesh = DocPhysicsBox("box", DRAVIK_MESH_PHYSICS_CONVEX_MULTI);
	world->Update();
	// The record is fetched once and used again after the second update, so the test also relies
	// on the geometry change keeping the same record and body.
	CMapDocPhysicsBody* record = (*world->GetNodeEntries(mesh))[0]->GetBodies()[0];
	// The multi convex type makes one hull per connected piece, and a single box is one piece.
	EXPECT_EQ(record->GetCreatedHullCount(), 1);
	CPhysRecorder::Body_t* body = CPhysRecorder::B(record->GetBody());
	ASSERT_EQ(body->m_Shapes.size(), 1u);
	EXPECT_EQ(body->m_nFinished, 1);
	// The body's user pointer leads back to the record that owns it.
	EXPECT_EQ(body->m_pUser, record);
	EXPECT_EQ(body->m_Shapes[0]->m_Attributes.m_nCollisionGroup, 4);

	mesh->SetPhysicsTypeSetting(DRAVIK_MESH_PHYSICS_MESH);
	// The geometry flag marks the node as changed, and the following update then rebuilds its
	// shapes.
	world->SetNodeFlags(mesh, MAP_PHYSICS_CHANGE_GEOMETRY);
	world->Update();
	EXPECT_EQ(record->GetCreatedHullCount(), 0);
	EXPECT_EQ(record->GetCreatedMeshCount(), 1);
	ASSERT_EQ(body->m_Shapes.size(), 1u);
	EXPECT_NE(body->m_Shapes[0]->m_pMesh, nullptr);
	// The hull from the first build must be released once the mesh shape has replaced it; a count
	// above zero would mean it leaked.
	EXPECT_EQ(m_Physics.LiveHulls(), 0);
}
