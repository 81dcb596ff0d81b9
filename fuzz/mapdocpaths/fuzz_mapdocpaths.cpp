// Maps of paths, static overlays and meshes of every physics type over a floor mesh. The first byte picks the road:
// with bit 0 clear the rest of the input gives the values of a map built in code (classes, interpolation types,
// spacings, NaN or huge tangents and origins, radii, overlay corners, render orders, projection modes and distances,
// physics groups and layer texts), which is saved as keyvalues2 and loaded back; with bit 0 set the rest is the
// keyvalues2 text of a map itself. The loaded document is activated, its procedural passes and a frame run, and the
// collision shapes of every node are gathered through a physics system that only counts what it hands out: every
// hull and mesh must come back, nothing may be left open.
#include "../common/fuzzscratch.h"
#include "../common/fuzzfilesystem.h"
#include "../dmx/dmxfuzzmodel.h"

#include <gamedata/gamedatamemorysource.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocphysicsshapes.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/paths/mapcable.h>
#include <mapdoclib/paths/mappath.h>
#include <mathlib/nameddatastream.h>
#include <meshutils/meshoverlayutils.h>
#include <plinth0/keyvalues.h>
#include <meshutils/polygonmeshedit.h>
#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <toolrenderutils/toolmaterials.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// Class declarations parsed as game data under the name fuzz.fgd. The class names and keys
// BuildMap uses are matched against these by spelling, so a rename here needs the same rename
// there. BuildMap also sets some keys on classes that do not declare them: every cable gets
// initial_fill_depth, which only water_tube has.
const char* const kClasses = R"(
@PathNodeClass = path_node_fuzz : "" [ radius_scale(float) : "" : "1.0" ]
@PathClass metadata { path_node_class = "path_node_fuzz" } = path_fuzz : "" [
	targetname(target_source) : "" static_collision(integer) : "" : 0 radius(float) : "" : "0"
	surface_properties(string) : "" : "" ]
@PathClass metadata { supports_loop = true default_interpolation = "Bezier" } = path_fuzz_loop : "" [
	static_collision(integer) : "" : 0 radius(float) : "" : "0" ]
@SolidClass = func_fuzz : "" [ solid(integer) : "" : 1 solidity(integer) : "" : 1 ]
@PathNodeClass = cable_node_fuzz : "" [
	radius_scale(float) : "" : "1.0"
	slack(integer) { write_to_path_key = "pathNodeSlack" } : "" : 0
	glow(color255) { write_to_path_key = "pathNodeGlow" } : "" : "255 255 255"
	label(string) { write_to_path_key = "pathNodeLabels" } : "" : "" ]
@CableClass metadata { supports_loop = true path_node_class = "cable_node_fuzz" } = cable_static : "" [
	surface_properties(string) : "" : "" ]
@CableClass metadata { supports_loop = true path_node_class = "cable_node_fuzz" } = cable_dynamic : "" [
	secondary_material(string) : "" : "" ]
@CableClass metadata { path_node_class = "cable_node_fuzz" } = cable_deformable : "" [ ]
@CableClass metadata { supports_loop = true path_node_class = "cable_node_fuzz" } = water_tube : "" [
	initial_fill_depth(float) : "" : "-1" flow_speed(float) : "" : "0" ]
)";

// Texts the values of a built map are drawn from; the last entries are not names of anything.
const char* const kTexts[] = {"", "default", "solid", "conditionallysolid", "ladder, playerclip", "water,window",
	"metal", ";;", "\t", "a,b,,c", "nonexistent_group_name"};
// The last two entries have no declaration in kClasses, so paths of an unknown or empty class are
// built too. BuildMap picks with a literal % 4, which must follow the length of this array.
const char* const kPathClasses[] = {"path_fuzz", "path_fuzz_loop", "path_unknown", ""};
// All four are declared in kClasses. The pick in BuildMap is a literal % 4 here as well.
const char* const kCableClasses[] = {"cable_static", "cable_dynamic", "cable_deformable", "water_tube"};
// Entry 0 is the floor's material and must stay first. The empty name and "missing" have no file
// in kMaterialFiles, so they stand for materials that cannot be found on disk.
const char* const kMaterials[] = {"materials/dev/floor.zmat", "materials/decals/crack.zmat", "materials/dev/clip.zmat",
	"materials/dev/nonsolid.zmat", "", "missing"};
constexpr int kMaterialCount = int(sizeof(kMaterials) / sizeof(kMaterials[0]));
// The materials on disk, with the tool attributes the collision rules read.
const char* const kMaterialFiles[][2] = {
	{"materials/dev/floor.zmat", ""},
	{"materials/decals/crack.zmat", "\"mapbuilder.water\" \"1\" \"translucent\" \"1\""},
	{"materials/dev/clip.zmat", "\"mapbuilder.playerclip\" \"1\" \"mapbuilder.ladder\" \"1\" \"mapbuilder.collisionproperties\" \"glass\""},
	{"materials/dev/nonsolid.zmat", "\"mapbuilder.nonsolid\" \"1\""},
};

// The static is filled on the first call, so every input of one process shares a single scratch
// folder and overwrites the same map file in it.
const std::string& Folder()
{
	static const std::string s_Folder = FuzzScratchFolder("mapdocpaths", {"content/maps"});
	return s_Folder;
}

// Reads the fuzz values in order; past the end every read answers zero.
class CFuzzPathsReader
{
public:
	// Keeps only the pointer, so the input must outlive the reader.
	CFuzzPathsReader(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
	// Counts read past the end come out as 0, which ends the loops of BuildMap early: a short
	// input gives a small map instead of a failure.
	uint8_t Byte() { return m_nAt < m_nSize ? m_pData[m_nAt++] : 0; }
	// Any bit pattern: NaN, infinities and huge values included.
	float RawFloat()
	{
		uint32_t bits = 0;
		// Builds the value from the low byte up, whatever the machine's byte order: 00 00 80 3F
		// gives 0x3F800000, which is 1.0.
		for (int i = 0; i < 4; ++i)
			bits |= uint32_t(Byte()) << (8 * i);
		float value;
		// Copying the bits keeps the pattern exactly as read; a numeric cast would convert the
		// integer's value instead.
		std::memcpy(&value, &bits, sizeof(value));
		return value;
	}
	// Mostly plain coordinates, now and then any bit pattern.
	float Coordinate()
	{
		// Kinds 250 to 255 take four more bytes as a raw float. The others take one byte, centred
		// on 0 and scaled by 1 to 8, so the range is -1024 to 1016: kind 3 with byte 138 gives 10
		// * 4 = 40. Past the end of the input the answer is -128, not 0.
		const uint8_t kind = Byte();
		if (kind >= 250)
			return RawFloat();
		return float(int(Byte()) - 128) * float(1 + (kind & 7));
	}
	Vector Point() { return Vector(Coordinate(), Coordinate(), Coordinate()); }
	const char* Text() { return kTexts[Byte() % (sizeof(kTexts) / sizeof(kTexts[0]))]; }

private:
	const uint8_t* m_pData;
	size_t m_nSize;
	size_t m_nAt = 0;
};

// A physics system that hands out hulls and meshes and counts them; every other answer is "nothing".
class CFuzzPathsPhysics final : public IPhysicsSystem
{
public:
	// Hulls and meshes handed out and not yet released. Allocate raises it and Free lowers it; the
	// entry point aborts unless it is back at 0 after the loaded document is gone.
	int m_nLive = 0;

	void BeginStep(HPhysicsWorld*, int, float, int, bool, void*) override {}
	void Step(HPhysicsWorld*, int, float, int) override {}
	void FinishStep() override {}
	void WorldPostSimulate(HPhysicsWorld) override {}
	void WorldFlush(HPhysicsWorld) override {}
	void WorldEndFrame(HPhysicsWorld, int) override {}
	void WorldClose(HPhysicsWorld, int) override {}
	void WorldReleaseContents(HPhysicsWorld) override {}
	void DestroyWorld(HPhysicsWorld) override {}
	HPhysicsWorld CreateWorld(const char*, const char*) override { return nullptr; }
	bool HasWorldSoftbodies(HPhysicsWorld) override { return false; }
	bool HasWorldReferences(HPhysicsWorld) override { return false; }
	IPhysicsWorld* GetSoftbodyWorld(HPhysicsWorld) override { return nullptr; }
	HPhysicsBody CreateBody(HPhysicsWorld) override { return nullptr; }
	void DestroyBody(HPhysicsWorld, HPhysicsBody) override {}
	void SetBodyMotionType(HPhysicsBody, int32) override {}
	void SetBodyTransform(HPhysicsBody, const Vector&, float, const Quaternion&) override {}
	bool GetBodyTransform(HPhysicsBody, matrix3x4_t*) override { return false; }
	void SetBodyTuning(HPhysicsBody, const float*) override {}
	void SetBodyUserData(HPhysicsBody, void*) override {}
	void SetBodyDebugName(HPhysicsBody, const char*) override {}
	HPhysicsShape AddHullShape(HPhysicsBody, HPhysicsHull, float) override { return nullptr; }
	HPhysicsShape AddMeshShape(HPhysicsBody, HPhysicsMesh, const Vector&) override { return nullptr; }
	HPhysicsShape AddSphereShape(HPhysicsBody, const Vector&, float) override { return nullptr; }
	HPhysicsShape AddCapsuleShape(HPhysicsBody, const Vector&, const Vector&, float) override { return nullptr; }
	int GetShapeCount(HPhysicsBody) override { return 0; }
	HPhysicsShape GetShape(HPhysicsBody, int) override { return nullptr; }
	void RemoveShape(HPhysicsBody, HPhysicsShape) override {}
	void FinishBody(HPhysicsBody) override {}
	int32 GetShapeType(HPhysicsShape) override { return PHYSICS_SHAPE_HULL; }
	HPhysicsHull GetShapeHull(HPhysicsShape) override { return nullptr; }
	HPhysicsMesh GetShapeMesh(HPhysicsShape) override { return nullptr; }
	void SetShapeCollisionAttributes(HPhysicsShape, const PhysicsCollisionAttributes_t&) override {}
	void SetShapeSurface(HPhysicsShape, const uint32*) override {}
	HPhysicsJoint CreateJoint(HPhysicsWorld, const PhysicsJointDesc_t&) override { return nullptr; }
	void DestroyJoint(HPhysicsWorld, HPhysicsJoint) override {}
	void DisableJointRotationConstraint(HPhysicsJoint) override {}
	// Reports "not found" for every token but still returns a real entry, which lives as long as
	// this object.
	const PhysicsSurfaceEntry_t* FindSurfaceProperty(uint32, bool* found) override
	{
		*found = false;
		return &m_Default;
	}
	// Writes word 0 only; the remaining words keep what the caller had in them.
	void CopySurface(const PhysicsSurfaceEntry_t*, uint32 block[kPhysicsSurfaceBlockWords]) override { block[0] = 1; }
	// Answers range from -1 to 5: token 7 gives -1 and token 8 gives 0.
	int FindCollisionGroup(uint32 token) override { return int(token % 7) - 1; }
	uint64 GetDefaultInteractsAs() override { return 1; }
	// The mask is simply the length of the text, which is repeatable without any real layer table:
	// "solid" gives 5, so bits 0 and 2. Null and empty text give 0.
	uint64 LayerListToMask(const char* text) override { return text ? std::strlen(text) : 0; }
	HPhysicsHull CreateHull(int count, const Vector* points, const PhysicsHullBuildParams_t*) override
	{
		// A hull of no points may come with a null pointer and still gets a handle; a negative
		// count, or points promised but not given, ends the run.
		if (count < 0 || (count > 0 && !points))
			std::abort();
		return reinterpret_cast<HPhysicsHull>(Allocate(count));
	}
	HPhysicsMesh CreateMesh(int triangles, const int32* indices, int vertexCount, const Vector* vertices) override
	{
		// Every index the document hands over names one of the vertices it gives.
		for (int i = 0; i < triangles * 3; ++i)
		{
			// With 4 vertices the indices 0 to 3 pass and 4 aborts. A mesh of no triangles skips
			// the loop and is still handed out.
			if (indices[i] < 0 || indices[i] >= vertexCount)
				std::abort();
		}
		(void)vertices;
		return reinterpret_cast<HPhysicsMesh>(Allocate(vertexCount));
	}
	void ReleaseHull(HPhysicsHull hull) override { Free(hull); }
	void ReleaseMesh(HPhysicsMesh mesh) override { Free(mesh); }
	bool GetHullGeometry(HPhysicsHull, PhysicsHullGeometry_t&) override { return false; }
	bool GetMeshGeometry(HPhysicsMesh, PhysicsMeshGeometry_t&) override { return false; }
	void AddModelDataReference(const PhysicsModelData_t*) override {}
	void ReleaseModelDataReference(const PhysicsModelData_t*) override {}
	HPhysicsAggregate CreateAggregate(HPhysicsWorld, const PhysicsModelData_t*, const matrix3x4_t&, int32, int32) override
	{
		return nullptr;
	}
	void DestroyAggregate(HPhysicsWorld, HPhysicsAggregate) override {}
	int GetAggregateBodyCount(HPhysicsAggregate) override { return 0; }
	HPhysicsBody GetAggregateBody(HPhysicsAggregate, int) override { return nullptr; }
	const char* GetAggregateBodyName(HPhysicsAggregate, int) override { return ""; }
	HPhysicsBody FindAggregateBody(HPhysicsAggregate, uint32) override { return nullptr; }
	void SetAggregateState(HPhysicsAggregate, int32) override {}
	float GetAggregateUniformScale(HPhysicsAggregate) override { return 1.0f; }
	void SetAggregateUniformScale(HPhysicsAggregate, float) override {}
	void SetAggregateCollisionAttributes(HPhysicsAggregate, const PhysicsCollisionAttributes_t&) override {}
	uint64 GetAggregateFirstPartInteractsAs(HPhysicsAggregate) override { return 0; }
	HPhysicsCloth CreateCloth(HPhysicsWorld, const PhysicsModelData_t*) override { return nullptr; }
	void DestroyCloth(HPhysicsWorld, HPhysicsCloth) override {}
	void SetClothOption(HPhysicsCloth, int32) override {}
	void SetClothHold(HPhysicsCloth, int32) override {}
	void ResetCloth(HPhysicsCloth, int32, float) override {}
	void RestartCloth(HPhysicsCloth) override {}
	void SetClothUniformScale(HPhysicsCloth, float) override {}
	float GetClothUniformScale(HPhysicsCloth) override { return 1.0f; }
	int GetClothBoneParticleCount(HPhysicsCloth) override { return 0; }
	const char* GetClothBoneParticleBone(HPhysicsCloth, int) override { return ""; }
	void GetClothBoneParticle(HPhysicsCloth, int, Vector&, Quaternion&) override {}
	void MoveClothBoneParticle(HPhysicsCloth, int, const Vector&) override {}
	void SetClothBoneTransforms(HPhysicsCloth, const char* const*, const matrix3x4_t*, int) override {}
	void GetClothBounds(HPhysicsCloth, Vector&, Vector&) override {}

private:
	// The handle is the address of a small heap block, so it is never null and is unique while
	// live. GatherAll relies on that when it tells a hull from a mesh by which handle is set.
	void* Allocate(int count)
	{
		++m_nLive;
		return new int(count);
	}
	void Free(void* handle)
	{
		// A null release counts as an error, so callers must test the handle first.
		if (!handle)
			std::abort();
		--m_nLive;
		// The cast back to int matches the allocation in Allocate; only handles made there may
		// come here.
		delete static_cast<int*>(handle);
	}
	PhysicsSurfaceEntry_t m_Default{"default"};
};

// A box of polygon faces wound outwards, as the map conversion's meshes come out of their sides.
void FuzzPathsFillBox(CMapMesh* node, const Vector& mins, const Vector& maxs, const char* material)
{
	CDravikPolyMesh& mesh = node->GetMesh();
	// The standard streams must be there before the position stream is looked up below.
	mesh.EnsureStandardStreams();
	{
		// The edit lasts to the end of this inner block, so it is closed before the material is
		// assigned to the faces. If the vertices cannot be added, the function returns with no
		// faces and no material.
		CPolygonMeshScopedEdit edit(&mesh, "FuzzBox", false, false);
		VertexHandle_t vertices[8];
		if (!mesh.AddVertices(8, vertices))
			return;
		// Fetched after AddVertices, so the pointer belongs to streams that already hold the eight
		// new vertices.
		Vector* positions = mesh.m_VertexData.GetStreamValues<Vector>(
			mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
		// The bits of i choose the corner: bit 0 is x, bit 1 is y, bit 2 is z. Vertex 5 (binary
		// 101) sits at maximum x, minimum y and maximum z. The write goes through
		// GetVertexDataIndex because a handle is not itself an index into the stream.
		for (int i = 0; i < 8; ++i)
		{
			if (positions)
				positions[mesh.GetVertexDataIndex(vertices[i])] =
					Vector(i & 1 ? maxs.x : mins.x, i & 2 ? maxs.y : mins.y, i & 4 ? maxs.z : mins.z);
		}
		// Faces in the order bottom, top, minimum y, maximum y, minimum x, maximum x, numbered by
		// the corner bits above. Each loop runs counter-clockwise seen from outside; reversing one
		// turns its normal inwards.
		static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
		for (const auto& loop : kFaces)
		{
			const VertexHandle_t face[4] = {vertices[loop[0]], vertices[loop[1]], vertices[loop[2]], vertices[loop[3]]};
			FaceHandle_t handle;
			mesh.AddFace(face, 4, &handle, nullptr);
		}
	}
	node->AssignMaterialToAllFaces(material);
}

// T must be the class that the type text names. The element is created under the document's file
// id, and callers test the result for null before use.
template <typename T>
T* FuzzPathsCreate(CMapDoc& doc, const char* type, const char* name)
{
	return g_pDataModel->GetElement<T>(g_pDataModel->CreateElement(type, name, doc.GetFileId()));
}

// The map of the values: a floor, meshes of every physics type, paths with their nodes and overlays.
void BuildMap(CMapDoc& doc, CFuzzPathsReader& in)
{
	CMapMesh* floor = FuzzPathsCreate<CMapMesh>(doc, "CMapMesh", "floor");
	if (!floor)
		std::abort();
	// A slab 1024 units square and 16 thick with its top at z = 0. It takes nothing from the
	// input, so every built map has the same ground.
	FuzzPathsFillBox(floor, Vector(-512, -512, -16), Vector(512, 512, 0), kMaterials[0]);
	doc.AddObject(floor, nullptr);

	const int meshes = in.Byte() % 6;
	for (int i = 0; i < meshes; ++i)
	{
		CMapMesh* mesh = FuzzPathsCreate<CMapMesh>(doc, "CMapMesh", "mesh");
		if (!mesh)
			continue;
		const Vector mins = in.Point();
		// The second point is a size added to the first corner, and its components may be zero,
		// negative or NaN. A box can therefore be flat or turned inside out, as with -128 and
		// -128, which span -128 to -256.
		FuzzPathsFillBox(mesh, mins, mins + in.Point(), kMaterials[in.Byte() % kMaterialCount]);
		mesh->SetPhysicsTypeSetting(DravikMeshPhysicsType_t(in.Byte() % 6));
		mesh->SetPhysicsGroup(in.Text());
		mesh->SetPhysicsInteractsAs(in.Text());
		mesh->SetPhysicsInteractsWith(in.Text());
		mesh->SetPhysicsInteractsExclude(in.Text());
		mesh->SetPhysicsCollisionProperty(in.Text());
		if (in.Byte() & 1)
		{
			mesh->SetPhysicsSimplificationOverride(true);
			mesh->SetPhysicsSimplificationError(in.Coordinate());
		}
		// The x scale is 0, 1, 2 or 3; 0 flattens the mesh along x.
		mesh->SetScalesValue(Vector(float(in.Byte() % 4), 1.0f, 1.0f));
		doc.AddObject(mesh, nullptr);
	}

	const int paths = in.Byte() % 4;
	for (int p = 0; p < paths; ++p)
	{
		CMapPath* path = CreateMapPath(doc.GetFileId(), "path", __FILE__, __LINE__);
		if (!path)
			continue;
		path->SetClassName(kPathClasses[in.Byte() % 4], false);
		path->SetInterpolationType(int32(in.Byte() % 4));
		// Any bit pattern now and then (a spacing near 0 samples up to the bound, which is slow): mostly coordinates.
		path->SetParticleSnapshotSpacing(in.Byte() < 16 ? in.RawFloat() : in.Coordinate());
		path->SetClosedLoop(in.Byte() & 1);
		path->SetKeyValue("static_collision", in.Byte() & 1 ? "1" : "0");
		char radius[32];
		// %g keeps six significant digits and prints NaN and infinity as words, so those reach the
		// key as text. The longest float result, such as -3.40282e+38, fits the buffer easily.
		std::snprintf(radius, sizeof(radius), "%g", double(in.Coordinate()));
		path->SetKeyValue("radius", radius);
		path->SetKeyValue("surface_properties", in.Text());
		// The path joins the document before its nodes, which are then added with it as their
		// parent.
		doc.AddObject(path, nullptr);
		const int nodes = in.Byte() % 9;
		for (int i = 0; i < nodes; ++i)
		{
			CMapPathNode* node = CreateMapPathNode(doc.GetFileId(), "node", __FILE__, __LINE__);
			if (!node)
				continue;
			// With the flag set the key is a byte shifted to -128..127, so nodes can share a key
			// or sort against their creation order: byte 126 gives -2. Otherwise the key is the
			// loop index.
			node->SetOrderKey(CPathNodeOrderKey{int32(in.Byte() & 1 ? int32(in.Byte()) - 128 : i)});
			node->SetOrigin(in.Point());
			// Sets both tangents of the node, each with a type from 0 to 4. A raw float goes into
			// x alone, with y and z left at 0.
			for (int side = 0; side < 2; ++side)
				node->SetTangent(side, int32(in.Byte() % 5), in.Byte() & 1 ? Vector(in.RawFloat(), 0, 0) : in.Point(),
					false);
			// The scale is stored as text, so "nan" tests how the key is parsed as well as how the
			// radius is computed.
			node->SetKeyValue("radius_scale", in.Byte() & 1 ? "nan" : "1");
			doc.AddObject(node, path);
		}
	}

	const int cables = in.Byte() % 3;
	for (int c = 0; c < cables; ++c)
	{
		CMapCable* cable = CreateMapCable(doc.GetFileId(), "cable", __FILE__, __LINE__);
		if (!cable)
			continue;
		cable->SetClassName(kCableClasses[in.Byte() % 4], false);
		cable->SetInterpolationType(int32(in.Byte() % 4));
		cable->SetClosedLoop(in.Byte() & 1);
		// Gives -8 to 247, so zero and negative side counts are tried along with large ones.
		cable->SetNumSides(int32(in.Byte()) - 8);
		// One byte is spent on the choice: 16 of its 256 values ask for a raw float, the rest for
		// a coordinate, which can itself turn raw now and then.
		cable->SetTessellationSpacing(in.Byte() < 16 ? in.RawFloat() : in.Coordinate());
		cable->SetRadius(in.Byte() < 16 ? in.RawFloat() : in.Coordinate());
		cable->SetTextureScale(in.Coordinate());
		cable->SetCollisionEnabled(in.Byte() & 1);
		cable->SetPhysicsSimplificationError(in.Coordinate());
		cable->SetMaterialName(kMaterials[in.Byte() % kMaterialCount]);
		cable->SetKeyValue("surface_properties", in.Text());
		char fill[32];
		std::snprintf(fill, sizeof(fill), "%g", double(in.Coordinate()));
		cable->SetKeyValue("initial_fill_depth", fill);
		doc.AddObject(cable, nullptr);
		const int nodes = in.Byte() % 6;
		for (int i = 0; i < nodes; ++i)
		{
			CMapPathNode* node = CreateMapPathNode(doc.GetFileId(), "cable_node", __FILE__, __LINE__);
			if (!node)
				continue;
			// Cable nodes keep their creation order, unlike the path nodes above.
			node->SetOrderKey(CPathNodeOrderKey{int32(i)});
			node->SetOrigin(in.Point());
			node->SetClassName("cable_node_fuzz", false);
			node->SetKeyValue("radius_scale", in.Byte() & 1 ? "nan" : "0.5");
			node->SetKeyValue("label", in.Text());
			// The key is declared as a colour, but no entry of kTexts is one, so this feeds the
			// colour reading text it cannot use.
			node->SetKeyValue("glow", in.Text());
			doc.AddObject(node, cable);
		}
	}

	const int overlays = in.Byte() % 4;
	for (int o = 0; o < overlays; ++o)
	{
		CMapStaticOverlay* overlay = CreateStaticOverlay(doc.GetFileId(), "overlay", __FILE__, __LINE__);
		if (!overlay)
			continue;
		// The corners are independent points and need not be distinct or lie in one plane; once
		// the input has run out they all fall on the same spot.
		Vector corners[4];
		Vector2D texcoords[4];
		for (int c = 0; c < 4; ++c)
		{
			corners[c] = in.Point();
			texcoords[c] = Vector2D(in.Coordinate(), in.Coordinate());
		}
		CreateFaceLocalFromPoints(overlay, corners, texcoords, 4, kMaterials[in.Byte() % kMaterialCount]);
		overlay->SetRenderOrder(int32(in.Byte()) - 128);
		overlay->SetProjectionMode(StaticOverlayProjectionMode_t(in.Byte() % 4));
		overlay->SetProjectionFar(in.Coordinate());
		CUtlVector<int32> targets;
		// The count, at most 3, is read once when the loop starts. The targets run from -8 to 247,
		// so negative ones and ones that match nothing occur.
		for (int t = in.Byte() % 4; t > 0; --t)
			targets.AddToTail(int32(in.Byte()) - 8);
		overlay->SetProjectionTargets(targets);
		overlay->SetOrigin(in.Point());
		doc.AddObject(overlay, nullptr);
	}
}

// Visits the node and then its children, depth first. The physics argument must be the system
// installed with SetPhysicsSystem, because the handles gathered here are released straight into
// it.
void GatherAll(CMapNode* node, int worldFlags, CFuzzPathsPhysics& physics)
{
	if (!node)
		return;
	// The editor loads a mesh's materials when it shows it; the shapes read what they say.
	if (CMapNode* meshNode = node->AsMapMesh())
		static_cast<CMapMesh*>(meshNode)->GetMesh().RefreshMaterials(true);
	CUtlVector<PhysicsShape_t> shapes;
	bool simplified = false;
	GatherCollisionShapes(node, worldFlags, CMapInstancePath(), nullptr, nullptr, shapes, &simplified);
	for (const PhysicsShape_t& shape : shapes)
	{
		// Exactly one handle must be set: the test is true both when the two are null and when the
		// two are given.
		if ((shape.m_hHull != nullptr) == (shape.m_hMesh != nullptr))
			std::abort();
		// The gathered shapes belong to the caller, and this release is what brings the live count
		// back down.
		if (shape.m_hHull)
			physics.ReleaseHull(shape.m_hHull);
		else
			physics.ReleaseMesh(shape.m_hMesh);
	}
	// The compile's steps: keys, vertex data and builder meshes of paths and cables, build records of overlays.
	KeyValues* block = new KeyValues("entity");
	node->WriteKeyValues(block);
	// The block is only written to and thrown away. KeyValues are freed through their own method,
	// not with delete.
	block->deleteThis();
	// The static_cast below depends on this class test.
	if (node->IsKindOfMapClass("CMapPath"))
	{
		CNamedDataStreamSet streams;
		static_cast<CMapPath*>(node)->ExportVertexData(&streams);
	}
	// Asks for kinds 0, 1 and 2, with a second argument of 0, 1 and 0.
	for (uint32 kind = 0; kind < 3; ++kind)
	{
		CUtlVector<BuilderMeshRecord_t> records;
		node->ConvertMeshForBuilder(kind, int32(kind & 1), &records);
	}
	if (node->IsKindOfMapClass("CMapStaticOverlay"))
	{
		CUtlVector<StaticOverlayLayer_t> layers;
		node->GetOverlayBuildData(&layers);
	}
	CUtlVector<CMapNode*> children;
	node->GetChildren(&children);
	for (CMapNode* child : children)
		GatherAll(child, worldFlags, physics);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The first byte holds the options, so an empty input has nothing to run; the upper limit of
	// 65536 bytes keeps a single run short.
	if (size < 1 || size > (1 << 16))
		return 0;
	// Static so that the setup lambda can assign it without a capture. It stays allocated for the
	// whole process because it remains the active config between inputs.
	static CEditorGameConfig* s_pConfig = nullptr;
	// Runs once, on the first accepted input. The file system comes first, since the module, the
	// search path and the class data are all set up after it.
	static const bool s_bReady = [] {
		if (!StartFuzzFileSystem(QUARN_BIN_DIR))
			return false;
		int error = 0;
		void* resourceModule = Plat_LoadModule("resourcesystem", &error);
		CreateInterfaceFn resourceFactory = resourceModule ? Plat_GetModuleInterfaceFactory(resourceModule) : nullptr;
		if (!resourceFactory || !ConnectToolMaterialServices(resourceFactory))
			return false;
		CMapNodeFactory::Initialize();
		g_pFullFileSystem->AddSearchPath((Folder() + "/content").c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		std::error_code folderError;
		// An output stream does not create folders, so both must exist before the material files
		// are written. Passing an error code keeps a failure from throwing.
		std::filesystem::create_directories(Folder() + "/content/materials/dev", folderError);
		std::filesystem::create_directories(Folder() + "/content/materials/decals", folderError);
		for (const auto& file : kMaterialFiles)
			std::ofstream(Folder() + "/content/" + file[0], std::ios::binary)
				<< "Layer0\n{\nAttributes\n{\n" << file[1] << "\n}\n}\n";
		s_pConfig = new CEditorGameConfig();
		// The source lives only inside this lambda, so the config is detached from it again right
		// after loading; otherwise it would keep a pointer to a dead object.
		CGameDataMemoryFileSource source;
		source.AddFile("fuzz.fgd", kClasses);
		s_pConfig->SetFileSource(&source);
		s_pConfig->LoadFGDFile("fuzz.fgd", nullptr, nullptr);
		s_pConfig->SetFileSource(nullptr);
		// Done once all classes are loaded and before the config becomes the active one.
		for (int i = 0; i < s_pConfig->GetClassCount(); ++i)
			s_pConfig->GetClass(i)->ResolveInheritance();
		SetActiveGameConfig(s_pConfig);
		return true;
	}();
	if (!s_bReady)
		std::abort();
	CFuzzDataModel model;
	CFuzzPathsPhysics physics;
	// Installed before either document exists, so whatever they request while being built, saved,
	// loaded or activated is counted.
	SetPhysicsSystem(&physics);

	const std::string root = Folder() + "/content/";
	const std::string mapPath = root + "maps/paths.zmap";
	if (data[0] & 1)
	{
		// The header is supplied here, so the input holds only the body of the map and spends no
		// bytes on getting the format line right.
		std::string bytes = "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n";
		bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
		std::ofstream(mapPath, std::ios::binary | std::ios::trunc) << bytes;
	}
	else
	{
		CFuzzPathsReader in(data + 1, size - 1);
		// This document ends with the branch, before the open files are dropped and the map is
		// loaded again.
		CMapDoc doc(nullptr, 3, 0);
		if (!doc.NewMap(mapPath.c_str()))
			std::abort();
		BuildMap(doc, in);
		// The built map goes through a save like the conversion's; what the save writes is what the load reads.
		if (GetMapFileManager().SaveMapFile(&doc, 1, nullptr, false) != MAP_FILE_SAVE_OK)
			std::abort();
	}
	// Drops what the saving document may have left open, so the load starts with an empty manager.
	// On the text road no document has been opened yet.
	GetMapFileManager().RemoveAllOpenFiles();

	{
		CMapDoc doc(nullptr, 3, 0);
		// Arbitrary text may fail to load, and that is no error: the gathering is skipped, but the
		// closing checks still apply.
		if (CMapDoc::LoadMap(&doc, mapPath.c_str()) && doc.GetWorld())
		{
			doc.Activate(0);
			CMapDoc::UpdateDirtyProceduralObjects(&doc, false);
			doc.FrameUpdate(1.0f, false, false);
			// Bits 1 to 3 of the first byte become the world flags; bit 0 is masked off because it
			// chose the road. A first byte of 0x0B gives 0x0A.
			GatherAll(doc.GetWorld(), data[0] & 0x0e, physics);
		}
	}
	// Detached while the object still exists, because physics is a local that dies when this
	// function returns.
	SetPhysicsSystem(nullptr);
	// Checked only after the document's block has closed, so shapes the document held for itself
	// must have been released too.
	if (physics.m_nLive != 0)
		std::abort();
	if (GetMapFileManager().GetOpenFileCount() != 0)
		std::abort();
	return 0;
}
