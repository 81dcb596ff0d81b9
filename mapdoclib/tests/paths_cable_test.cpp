// The cable node: its kinds, the setters' clamps (also for values read from a map file), the material and its
// ray-trace identity, the entity classes, attributes hidden for water, copying, bounds and the vis occluder.
#include "cabletestsupport.h"

#include <mapdoclib/document/editoroptions.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/mapworldraytrace.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatatypes.h>
#include <gamedata/gamedatavariable.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mathlib/boundingbox.h>
#include <testsupport/materialmod.h>
#include <raytrace/raytrace.h>
#include <toolattributes/toolattrtable.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace
{
class CableNodeTest : public CableDocTest
{
};

// Whether the cable's attribute of that name reports itself hidden.
bool CableAttributeHidden(CMapCable* cable, const char* name)
{
	const HToolAttrTableInstance instance = cable->GetToolAttrTableInstance();
	CUtlVector<IBaseToolAttr*> attributes;
	cable->GetToolAttributes(instance, &attributes);
	for (IBaseToolAttr* attribute : attributes)
	{
		// Names are compared with their letter case, and the first match decides.
		if (strcmp(attribute->GetName(), name) == 0)
			return attribute->IsHiddenByDefault(instance);
	}
	// An unknown name is recorded as a failure, so a misspelt attribute cannot pass as one that is
	// merely not hidden. The false after it only satisfies the return type.
	ADD_FAILURE() << "no attribute " << name;
	return false;
}
} // namespace

TEST_F(CableNodeTest, KindsDescriptionAndClassInfo)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	// Every name is tried twice, as written and in lower case, because the lookup by name must
	// ignore letter case.
	for (const char* kind : {"CMapCable", "CMapPath", "CMapEntity", "CMapGameDataNode", "CMapEntityIONode"})
	{
		EXPECT_TRUE(cable->IsKindOfMapClassByName(kind)) << kind;
		const std::string lower = [kind] {
			std::string text(kind);
			for (char& c : text)
				c = char(tolower(c));
			return text;
		}();
		EXPECT_TRUE(cable->IsKindOfMapClassByName(lower.c_str())) << lower;
	}
	EXPECT_FALSE(cable->IsKindOfMapClassByName("CMapPathNode"));
	EXPECT_TRUE(cable->IsKindOfMapClass("CMapCable"));
	EXPECT_TRUE(cable->IsA(CMapPath::GetStaticTypeSymbol()));
	// The depth counts the steps up from the cable's own class: 0 for the class itself, 1 for its
	// direct base, and -1 for a class it does not derive from.
	EXPECT_EQ(cable->GetInheritanceDepth(CMapCable::GetStaticTypeSymbol()), 0);
	EXPECT_EQ(cable->GetInheritanceDepth(CMapPath::GetStaticTypeSymbol()), 1);
	EXPECT_EQ(cable->GetInheritanceDepth(CMapPathNode::GetStaticTypeSymbol()), -1);
	EXPECT_STREQ(cable->GetDescription(), "Path Cable");
	const CMapClassInfo* info = cable->GetMapClassInfo();
	ASSERT_NE(info, nullptr);
	EXPECT_STREQ(info->GetDisplayName(), "Cable");
	EXPECT_STREQ(info->GetBaseClassName(), "CMapPath");
	ASSERT_EQ(info->GetNodeKindCount(), 1);
	EXPECT_EQ(info->GetNodeKind(0), 12);
	// A plain path is no cable.
	CMapPath* path = CreateMapPath(m_pDoc->GetFileId(), "path", __FILE__, __LINE__);
	ASSERT_NE(path, nullptr);
	EXPECT_FALSE(path->IsKindOfMapClass("CMapCable"));
	// The path was not added to the document, so the test has to destroy it itself.
	path->DestroyElementTree();
}

TEST_F(CableNodeTest, SettersClampTheirValues)
{
	// The getters all return float, so that whole-number and float settings can share one table
	// and one expected column. The whole numbers used are small enough to be exact in a float.
	struct Case_t
	{
		const char* label;
		std::function<void(CMapCable*)> set;
		std::function<float(const CMapCable*)> get;
		float expected;
	};
	// A NaN compares false with everything, so a clamp has to send it somewhere definite; for the
	// spacing and the radius that is the lower limit, 0.01.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// Texture scales are clamped by size with the sign kept: -0.001 becomes -1/256 and -300
	// becomes -256, while 0 counts as positive and becomes 1/256. The orientation is not clamped
	// to the nearest value: 5 gives 0, not 1.
	const Case_t cases[] = {
		{"sides 2", [](CMapCable* c) { c->SetNumSides(2); }, [](const CMapCable* c) { return float(c->GetNumSides()); }, 3},
		{"sides 65", [](CMapCable* c) { c->SetNumSides(65); }, [](const CMapCable* c) { return float(c->GetNumSides()); }, 64},
		{"sides min int", [](CMapCable* c) { c->SetNumSides(std::numeric_limits<int32>::min()); },
			[](const CMapCable* c) { return float(c->GetNumSides()); }, 3},
		{"spacing 0", [](CMapCable* c) { c->SetTessellationSpacing(0); }, [](const CMapCable* c) { return c->GetTessellationSpacing(); }, 0.01f},
		{"spacing NaN", [nan](CMapCable* c) { c->SetTessellationSpacing(nan); }, [](const CMapCable* c) { return c->GetTessellationSpacing(); }, 0.01f},
		{"radius 200000", [](CMapCable* c) { c->SetRadius(200000); }, [](const CMapCable* c) { return c->GetRadius(); }, 100000},
		{"radius NaN", [nan](CMapCable* c) { c->SetRadius(nan); }, [](const CMapCable* c) { return c->GetRadius(); }, 0.01f},
		{"scale 0", [](CMapCable* c) { c->SetTextureScale(0); }, [](const CMapCable* c) { return c->GetTextureScale(); }, 0.00390625f},
		{"scale -0.001", [](CMapCable* c) { c->SetTextureScale(-0.001f); }, [](const CMapCable* c) { return c->GetTextureScale(); }, -0.00390625f},
		{"scale 300", [](CMapCable* c) { c->SetTextureScale(300); }, [](const CMapCable* c) { return c->GetTextureScale(); }, 256},
		{"scale -300", [](CMapCable* c) { c->SetTextureScale(-300); }, [](const CMapCable* c) { return c->GetTextureScale(); }, -256},
		{"repeats 0", [](CMapCable* c) { c->SetTextureRepeatsCircumference(0); },
			[](const CMapCable* c) { return c->GetTextureRepeatsCircumference(); }, 0.00390625f},
		{"offset along 1.5", [](CMapCable* c) { c->SetTextureOffsetAlongPath(1.5f); },
			[](const CMapCable* c) { return c->GetTextureOffsetAlongPath(); }, 1},
		{"offset around -7", [](CMapCable* c) { c->SetTextureOffsetCircumference(-7); },
			[](const CMapCable* c) { return c->GetTextureOffsetCircumference(); }, -1},
		{"orientation 5", [](CMapCable* c) { c->SetTextureOrientation(5); }, [](const CMapCable* c) { return float(c->GetTextureOrientation()); }, 0},
		{"orientation 1", [](CMapCable* c) { c->SetTextureOrientation(1); }, [](const CMapCable* c) { return float(c->GetTextureOrientation()); }, 1},
	};
	for (const Case_t& c : cases)
	{
		// A fresh cable for each case keeps a value set by an earlier case from deciding the
		// result.
		CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
		ASSERT_NE(cable, nullptr);
		c.set(cable);
		EXPECT_EQ(c.get(cable), c.expected) << c.label;
	}
}

TEST_F(CableNodeTest, ATubeChangeQueuesTheNextRayTraceJobOnlyWhenTheValueChanged)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	CUtlVector<IProceduralUpdateJob*> jobs;
	// Taking the job is what clears the dirty flag: the job is deleted below without having run,
	// and the cable still counts as clean.
	cable->CreateProceduralUpdateJobs(&jobs);
	ASSERT_EQ(jobs.Count(), 1) << "registering queues the first job";
	EXPECT_FALSE(cable->IsRayTraceDirty());
	for (IProceduralUpdateJob* job : jobs)
		delete job;
	jobs.RemoveAll();

	// Values that clamp to the stored one change nothing.
	cable->SetNumSides(8);
	cable->SetTextureOrientation(7); // stored 0
	cable->SetMaterialName("");
	cable->CreateProceduralUpdateJobs(&jobs);
	EXPECT_EQ(jobs.Count(), 0);

	// 4 differs from the radius of 16 that a new cable has, so the solid geometry becomes dirty
	// and exactly one new ray-trace job is queued.
	cable->SetRadius(4.0f);
	EXPECT_TRUE(cable->IsGeometryDirty());
	cable->CreateProceduralUpdateJobs(&jobs);
	EXPECT_EQ(jobs.Count(), 1);
	for (IProceduralUpdateJob* job : jobs)
		delete job;
}

TEST_F(CableNodeTest, MovingAPathNodeRebuildsTheTube)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	// The cable must be clean before the node moves: the render data is built and the first job
	// taken. Otherwise the dirty flag and the job checked after the move could be left over from
	// registration.
	ASSERT_TRUE(cable->EnsureSolidRenderData());
	CUtlVector<IProceduralUpdateJob*> jobs;
	cable->CreateProceduralUpdateJobs(&jobs);
	for (IProceduralUpdateJob* job : jobs)
		delete job;
	jobs.RemoveAll();
	ASSERT_FALSE(cable->IsGeometryDirty());
	// The path runs along x at y = 0, so the tube's side lies one radius of 16 away.
	EXPECT_NEAR(cable->GetSolidBoundsMaxs().y, 16.0f, 1e-3f);

	// Only the node is touched, not the cable, so the change has to travel from the node to its
	// path for the flag and the job to appear.
	PathNodesOf(cable)[1]->SetOrigin(Vector(64, 32, 0));
	EXPECT_TRUE(cable->IsGeometryDirty());
	cable->CreateProceduralUpdateJobs(&jobs);
	EXPECT_EQ(jobs.Count(), 1);
	for (IProceduralUpdateJob* job : jobs)
		delete job;
	// The tube now reaches past the moved node's side.
	ASSERT_TRUE(cable->EnsureSolidRenderData());
	// The path's end now lies at y = 32 and the tube has thickness around it, so its bounds must
	// go beyond 32. The old bounds would still read 16.
	EXPECT_GT(cable->GetSolidBoundsMaxs().y, 32.0f);
}

TEST_F(CableNodeTest, RegisteringAClasslessCableMakesItStatic)
{
	// With a null class name the fixture leaves the class open, and registration has to fill it
	// in. The model check then shows that the cable also behaves as a static one.
	CMapCable* cable = MakeCable(nullptr, {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	EXPECT_STREQ(cable->GetClassName(), "cable_static");
	EXPECT_TRUE(cable->HasModel(false, false, false));
}

TEST_F(CableNodeTest, EntityClassesDecideModelBuildModeWaterAndBuildMaterials)
{
	struct Case_t
	{
		const char* className;
		bool hasModel;
		int32 buildMode;
		bool water;
	};
	// Two names are in unusual letter case because the classes must be recognised whatever the
	// case. Only cable_static has a model and build mode 0, and only the water tube counts as
	// water.
	const Case_t cases[] = {
		{"cable_static", true, 0, false},
		{"CABLE_DYNAMIC", false, 1, false},
		{"cable_deformable", false, 1, false},
		{"Water_Tube", false, 1, true},
	};
	for (const Case_t& c : cases)
	{
		CMapCable* cable = MakeCable(c.className, {Vector(0, 0, 0), Vector(64, 0, 0)});
		ASSERT_NE(cable, nullptr);
		EXPECT_EQ(cable->HasModel(false, false, false), c.hasModel) << c.className;
		EXPECT_EQ(cable->GetEntityBuildMode(), c.buildMode) << c.className;
		EXPECT_EQ(cable->IsWaterTube(), c.water) << c.className;
		// These attributes must be hidden exactly when the class is water, so the expected value
		// is the water flag itself. The four in the next loop stay visible for every class.
		for (const char* name : {"tintColor", "flipFaces", "textureOrientation", "textureScale",
				 "textureRepeatsCircumference", "textureOffsetAlongPath", "textureOffsetCircumference"})
			EXPECT_EQ(CableAttributeHidden(cable, name), c.water) << c.className << " " << name;
		for (const char* name : {"materialName", "numSides", "radius", "collisionEnabled"})
			EXPECT_FALSE(CableAttributeHidden(cable, name)) << c.className << " " << name;
	}

	CMapCable* dynamic = MakeCable("cable_dynamic", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(dynamic, nullptr);
	dynamic->SetMaterialName("materials/cables/steel.zmat");
	CUtlVector<CUtlString> materials;
	// The stale entry shows that the list is emptied even when the cable has nothing to put in it.
	materials.AddToTail(CUtlString("stale"));
	dynamic->GetBuildMaterials(&materials);
	EXPECT_EQ(materials.Count(), 0) << "no secondary material: no build materials";
	// The secondary material is what makes a dynamic cable report at all; then its own material
	// comes first and the secondary one second.
	dynamic->SetKeyValue("secondary_material", "materials/cables/rust.zmat");
	dynamic->GetBuildMaterials(&materials);
	ASSERT_EQ(materials.Count(), 2);
	EXPECT_STREQ(materials[0].Get(), "materials/cables/steel.zmat");
	EXPECT_STREQ(materials[1].Get(), "materials/cables/rust.zmat");

	// The same key on a static cable reports nothing. The list still holds the two names from the
	// dynamic cable, so a count of 0 also means that it was emptied.
	CMapCable* other = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	other->SetKeyValue("secondary_material", "materials/cables/rust.zmat");
	other->GetBuildMaterials(&materials);
	EXPECT_EQ(materials.Count(), 0);
}

TEST_F(CableNodeTest, CopyFromACableTakesItsSettingsAndFromAPathOnlyThePathPart)
{
	CMapCable* source = MakeCable("cable_dynamic", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(source, nullptr);
	// The sides, radius and flags set here differ from what the second cable starts with, so a
	// setting that is not copied shows up below.
	source->SetNumSides(12);
	source->SetRadius(3.0f);
	source->SetTextureScale(0.5f);
	source->SetFlipFaces(true);
	source->SetCollisionEnabled(false);
	source->SetPhysicsSimplificationError(0.5f);
	source->SetLightingOriginName("lamp");
	source->SetRenderColor(Color(10, 20, 30, 255));
	source->SetClosedLoop(true);

	CMapCable* copy = MakeCable("cable_dynamic", {Vector(0, 0, 0), Vector(64, 0, 0)});
	copy->CopyFrom(source, 0);
	EXPECT_EQ(copy->GetNumSides(), 12);
	EXPECT_EQ(copy->GetRadius(), 3.0f);
	EXPECT_EQ(copy->GetTextureScale(), 0.5f);
	EXPECT_TRUE(copy->GetFlipFaces());
	EXPECT_FALSE(copy->GetCollisionEnabled());
	EXPECT_EQ(copy->GetPhysicsSimplificationError(), 0.5f);
	EXPECT_STREQ(copy->GetLightingOriginName(), "lamp");
	Color tint;
	copy->GetRenderColor(&tint);
	EXPECT_EQ(tint, Color(10, 20, 30, 255));
	EXPECT_TRUE(copy->IsClosedLoop());

	CMapPath* path = CreateMapPath(m_pDoc->GetFileId(), "path", __FILE__, __LINE__);
	ASSERT_NE(path, nullptr);
	// The closed loop is a setting of the path part, so it serves as the sign that this part was
	// copied.
	path->SetClosedLoop(true);
	CMapCable* fromPath = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	// 5 is not the count of 8 that a new cable has, so the check catches both a copied value and a
	// reset to the default.
	fromPath->SetNumSides(5);
	fromPath->CopyFrom(path, 0);
	EXPECT_TRUE(fromPath->IsClosedLoop());
	EXPECT_EQ(fromPath->GetNumSides(), 5) << "a path has no cable settings to give";
	path->DestroyElementTree();
}

TEST_F(CableNodeTest, BoundsGrowByTheRadius)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	// The path spans x from 0 to 64, and the box grows by 5 on every axis, also past the two ends:
	// x runs from 0 - 5 = -5 to 64 + 5 = 69, and y and z from -5 to 5.
	cable->SetRadius(5.0f);
	BoundingBox_t world, local;
	cable->AddContentBounds(world, local);
	EXPECT_EQ(local.m_vMinBounds, Vector(-5, -5, -5));
	EXPECT_EQ(local.m_vMaxBounds, Vector(69, 5, 5));
}

TEST_F(CableNodeTest, VisOccluderAndPreviewExclusion)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	EXPECT_FALSE(cable->IsShownInVisPreview());
	// Being an occluder is what shows the cable in the preview. The exclusion works one way only:
	// setting it turns the occluder off, but clearing it neither turns the occluder on nor off.
	cable->SetVisOccluder(true);
	EXPECT_TRUE(cable->IsShownInVisPreview());
	cable->SetVisPreviewExcluded(false);
	EXPECT_TRUE(cable->GetVisOccluder()) << "clearing the exclusion leaves the occluder";
	cable->SetVisPreviewExcluded(true);
	EXPECT_FALSE(cable->GetVisOccluder());
}

TEST_F(CableNodeTest, LightingOriginTakesTheInstancePrefix)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	cable->SetLightingOriginName("lamp");
	cable->FixupEntityNames("inst1_", nullptr);
	EXPECT_STREQ(cable->GetLightingOriginName(), "inst1_lamp");
	// Without a lighting origin there is no name to prefix. The empty name must stay empty, since
	// "inst1_" alone would point at an entity nobody named.
	CMapCable* none = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	none->FixupEntityNames("inst1_", nullptr);
	EXPECT_STREQ(none->GetLightingOriginName(), "");
}

// Materials need the resource system: a scratch mod with real materials.
class CableMaterialTest : public CableDocTest
{
protected:
	void SetUp() override
	{
		CableDocTest::SetUp();
		// When an assertion fails in SetUp, googletest skips the test body, so the tests can use
		// the two material names without checking the mod again.
		ASSERT_TRUE(m_Mod.IsReady());
		// WriteMaterial returns the name to hand to SetMaterialName. Two materials are needed to
		// tell a changed identity from one that is merely set.
		m_First = m_Mod.WriteMaterial("cablefirst.zmat", "");
		m_Second = m_Mod.WriteMaterial("cablesecond.zmat", "");
	}
	// Destroyed after TearDown, so the cables' material handles go before the mod.
	testsupport::CMaterialTestMod m_Mod;
	std::string m_First, m_Second;
};

TEST_F(CableMaterialTest, TheRayTraceIdentityFollowsEveryMaterialChange)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	// Without a material the identity is 0, and the last lines check that clearing the material
	// brings it back to 0.
	EXPECT_EQ(cable->GetRayTraceMaterialId(), 0u);

	cable->SetMaterialName(m_First.c_str());
	ASSERT_FALSE(cable->GetMaterial().IsEmpty());
	const uint64 first = cable->GetRayTraceMaterialId();
	EXPECT_NE(first, 0u);
	// The identity must equal the value of the resource the cable holds now, so it is compared
	// with the handle and not only checked for being nonzero.
	EXPECT_EQ(first, GetMaterialResourceValue(cable->GetMaterial().Get()));

	cable->SetMaterialName(m_Second.c_str());
	const uint64 second = cable->GetRayTraceMaterialId();
	EXPECT_NE(second, first) << "the triangles must not keep the identity of a material the cable no longer shows";
	EXPECT_EQ(second, GetMaterialResourceValue(cable->GetMaterial().Get()));

	// The ray-trace job stamps the identity on every triangle.
	CUtlVector<IProceduralUpdateJob*> jobs;
	cable->CreateProceduralUpdateJobs(&jobs);
	// Registration and two material changes came before this, yet they leave one job, which is
	// built with the latest state.
	ASSERT_EQ(jobs.Count(), 1);
	jobs[0]->Prepare();
	jobs[0]->Execute();
	jobs[0]->Finish();
	delete jobs[0];
	RayTracingEnvironment& environment = cable->GetCableRayTracingEnvironment();
	// An environment without triangles would pass the loop below unchecked, so the count is
	// asserted first.
	ASSERT_GT(environment.GetTriangleCount(), 0);
	for (int t = 0; t < environment.GetTriangleCount(); ++t)
		ASSERT_EQ(environment.GetTriangleUserData(t), second) << t;

	cable->SetMaterialName("");
	EXPECT_TRUE(cable->GetMaterial().IsEmpty());
	EXPECT_EQ(cable->GetRayTraceMaterialId(), 0u);
}

TEST_F(CableMaterialTest, AMaterialNameInOtherLetterCaseChangesNothingAndEmptyReleasesWithoutRebuild)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	cable->SetMaterialName(m_First.c_str());
	CUtlVector<IProceduralUpdateJob*> jobs;
	// The jobs from registration and from the first material are taken and dropped, so that the
	// count at the end belongs only to the two calls that follow.
	cable->CreateProceduralUpdateJobs(&jobs);
	for (IProceduralUpdateJob* job : jobs)
		delete job;
	jobs.RemoveAll();

	std::string upper = m_First;
	for (char& c : upper)
		c = char(toupper(c));
	cable->SetMaterialName(upper.c_str());
	// The stored name keeps its first spelling, which shows that the setter compares without
	// letter case and leaves before it stores anything.
	EXPECT_STREQ(cable->GetMaterialName(), m_First.c_str());
	cable->SetMaterialName("");
	EXPECT_TRUE(cable->GetMaterial().IsEmpty());
	EXPECT_STREQ(cable->GetMaterialName(), "");
	// One check covers both calls: neither the other spelling nor the release of the material may
	// have queued a job.
	cable->CreateProceduralUpdateJobs(&jobs);
	EXPECT_EQ(jobs.Count(), 0);
}

TEST_F(CableMaterialTest, TheWorldTracesTheCableTubeAndReadsItsMaterialIdentity)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	cable->SetMaterialName(m_First.c_str());
	CMapWorld* world = m_pDoc->GetWorld();
	// Adding the cable to the document has already registered it with the world as an owner of
	// triangles; the test makes no call for it.
	EXPECT_TRUE(world->IsRaytraceEnvironmentOwnerRegistered(cable));
	// The triangles come from the cable's procedural job, so this update has to run before the
	// trace, or the ray would find no tube to hit.
	CMapDoc::UpdateDirtyProceduralObjects(m_pDoc.get(), false);

	// The tube's top line lies one radius (16) above the path.
	Vector position, normal;
	uint64 value = 0;
	// The ray starts at z = 50 above the middle of the path and points straight down, so it meets
	// the tube after 50 - 16 = 34 units, well within its length of 1000. The value it returns is
	// the one stamped on the triangle.
	ASSERT_TRUE(world->TraceLine(Vector(32, 0, 50), Vector(0, 0, -1), 1000.0f, WorldTraceOptions_t(), position,
		normal, value));
	EXPECT_NEAR(position.z, 16.0f, 1e-3f);
	EXPECT_EQ(value, cable->GetRayTraceMaterialId());

	// Removal has to take the tube out of the world's traces too. The same ray then finds nothing,
	// as the cable was the only thing in its way.
	m_pDoc->RemoveObject(cable, MAPDOC_REMOVE_DEFAULT);
	EXPECT_FALSE(world->IsRaytraceEnvironmentOwnerRegistered(cable));
	EXPECT_FALSE(world->TraceLine(Vector(32, 0, 50), Vector(0, 0, -1), 1000.0f, WorldTraceOptions_t(), position,
		normal, value));
}

TEST_F(CableMaterialTest, TheMaterialsMappingSizeScalesTheCoordinateAlongThePath)
{
	// Orientation 0 maps the path to the first coordinate in the material's width, 1 to the second in its height.
	const std::string sized = m_Mod.WriteMaterial("cablesized.zmat", "MappingWidth 100\nMappingHeight 50\n");
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(128, 0, 0)});
	ASSERT_NE(cable, nullptr);
	cable->SetMaterialName(sized.c_str());
	// Four sides give rings of 4 + 1 = 5 vertices, the number used to find the last ring below.
	cable->SetNumSides(4);
	CUtlVector<int32> indices;
	CUtlVector<CableVertex_t> vertices;
	cable->BuildSolidVertices(&indices, &vertices);
	ASSERT_GE(vertices.Count(), 5);
	// Ring 0 starts the path at 0; the last ring (5 vertices a ring, before the caps) is at 128 units.
	CUtlVector<Vector> points;
	// The path is sampled with the cable's own tessellation spacing, so there is one point for
	// each ring of the tube.
	cable->SamplePath(PATH_SAMPLE_SPACING, cable->GetTessellationSpacing(), &points, nullptr, nullptr, nullptr,
		nullptr, nullptr);
	// This is the first vertex of the last ring: with 3 points, for example, it would be 5 * 2 =
	// 10.
	const int last = 5 * (points.Count() - 1);
	// The length is divided by a texture scale of 0.25 and then by the width: 128 / 0.25 = 512,
	// and 512 / 100 = 5.12.
	EXPECT_NEAR(vertices[last].m_vTexCoord.x, 128.0f / 0.25f / 100.0f, 1e-4f);

	cable->SetTextureOrientation(1);
	// The same index is read again, which works because the orientation leaves the vertex order
	// alone and the call refills the lists. The height of 50 gives 512 / 50 = 10.24.
	cable->BuildSolidVertices(&indices, &vertices);
	EXPECT_NEAR(vertices[last].m_vTexCoord.y, 128.0f / 0.25f / 50.0f, 1e-4f);
}

TEST_F(CableNodeTest, TheFixtureClassesCarryWhatTheCableAndItsPathRead)
{
	CEditorGameConfig& config = cabletest::CableFixtureConfig();
	for (const char* name : {"cable_static", "cable_dynamic", "cable_deformable", "water_tube"})
	{
		const CGameDataClass* cableClass = config.FindClass(name);
		ASSERT_NE(cableClass, nullptr) << name;
		EXPECT_EQ(cableClass->GetClassType(), GDCT_CABLECLASS) << name;
		// GetMemberString is called through a non-const reference, hence the cast; it is used only
		// to read, and a missing member gives the empty default.
		EXPECT_STREQ(const_cast<KeyValues3&>(cableClass->GetMetaData()).GetMemberString("path_node_class", ""),
			"cable_node")
			<< name;
	}
	// One write_to_path_key variable of each value kind the path export formats.
	const CGameDataClass* nodeClass = config.FindClass("cable_node");
	ASSERT_NE(nodeClass, nullptr);
	// A set keeps each kind once, however many variables share it.
	std::set<int32> kinds;
	for (int i = 0; i < nodeClass->GetVariableCount(); ++i)
	{
		const CGameDataVariable* variable = nodeClass->GetVariable(i);
		const char* key = const_cast<KeyValues3&>(variable->GetMetadata()).GetMemberString("write_to_path_key", "");
		// Variables without the key, or with an empty one, are not written to the path and do not
		// count.
		if (key && *key)
			kinds.insert(variable->GetType());
	}
	// The whole set is compared, so a kind missing from the fixture and an extra one both fail.
	EXPECT_EQ(kinds, (std::set<int32>{4, 5, 10, 13, 16, 29, 74}));
}

TEST_F(CableMaterialTest, TheMaterialIsAnAssetReferenceOnlyWhileItResolves)
{
	CMapCable* cable = MakeCable("cable_static", {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(cable, nullptr);
	// Each call starts with an empty table, so a reference from an earlier call cannot linger.
	// With a name set, the result is the kind the table holds for it; without one it is 0 for an
	// empty table and -1 if anything was registered after all.
	auto collect = [cable] {
		CMapResourceRegistrationTable table(0);
		MapAssetReferenceList_t list;
		list.m_pTable = &table;
		cable->CollectAssetReferences(&list);
		CResourceNameTyped material;
		material.SetName(cable->GetMaterialName());
		return *cable->GetMaterialName() ? table.GetResourceKind(material) : table.GetResourceCount() > 0 ? -1 : 0;
	};
	EXPECT_EQ(collect(), 0);
	cable->SetMaterialName(m_First.c_str());
	EXPECT_EQ(collect(), 1);
	// A name that resolves to nothing is not reported.
	cable->SetMaterialName("materials/cables/missing.zmat");
	// The name stays set although it has no material behind it, so collect still looks it up, and
	// 0 means that the table does not hold it.
	EXPECT_TRUE(cable->GetMaterial().IsEmpty());
	EXPECT_EQ(collect(), 0);
}
