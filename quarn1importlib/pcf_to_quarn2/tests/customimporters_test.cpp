// The seventeen operators with importers of their own.
#include "pcftestenv.h"

#include <mathlib/vector.h>
#include <texturelib/ztfdescription.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

namespace
{
// Reads n floats into a vector filled with -999, so a null value fails the comparison with the
// expected numbers instead of passing as zeros.
std::vector<float> ImporterFloats(KeyValues3* value, int n)
{
	std::vector<float> out(size_t(n), -999.0f);
	if (value)
		value->GetFloatArray(n, out.data());
	return out;
}
} // namespace

// Holds one particle system definition and one output table per test. Tests set the material on
// the definition, build an operator, and read the members that the importer wrote into the table.
class ParticleCustomImporters : public PcfTest
{
protected:
	// Converts one operator of the given function name through ImportOperator.
	KeyValues3* Convert(CDmElement* op, const char* list = "renderers")
	{
		// Cleared so that members of an earlier conversion cannot satisfy a later check. The
		// returned pointer is the fixture's own table, so a second Convert overwrites the first
		// result: finish checking one before starting the next.
		m_Table.SetToNull();
		EXPECT_TRUE(ImportOperator(&m_Table, m_pDefinition, op, list, "particles/test/x.zpcf"));
		return &m_Table;
	}
	void SetUp() override
	{
		PcfTest::SetUp();
		m_pDefinition = NewElement("DmeParticleSystemDefinition", "system");
	}
	// Writes the material's text below the mod's materials folder and points the definition at it
	// by the name alone, without folder or extension. Call it before Convert, which reads the
	// definition.
	void UseMaterial(const char* name, const std::string& text)
	{
		MakeFile(std::string("game/mod/materials/") + name + ".zmt", text);
		m_pDefinition->SetValue("material", name);
	}
	CDmElement* m_pDefinition = nullptr;
	KeyValues3 m_Table{KV3_TYPE_NULL};
};

// With no material set at all the operator stays enabled and gets the white texture, unlike a
// material that is named but absent, which disables it. The default of -1 shows that the
// orientation 0 was really written.
TEST_F(ParticleCustomImporters, SpritesWithoutMaterialUseWhite)
{
	KeyValues3* t = Convert(Operator("op", "render_animated_sprites"));
	EXPECT_STREQ(t->GetMemberString("_class"), "C_OP_RenderSprites");
	EXPECT_STREQ(t->GetMemberString("m_hTexture"), "materials\\lights\\white.ztex");
	EXPECT_FALSE(t->GetMemberBool("m_bDisableOperator", false));
	EXPECT_EQ(t->GetMemberInt("m_nOrientationType", -1), 0);
}

TEST_F(ParticleCustomImporters, SpriteOrientationIsClamped)
{
	// The range is 0 to 3: 7 comes down to 3, -2 comes up to 0, and 2 passes unchanged.
	const std::pair<int, int> cases[] = {{7, 3}, {-2, 0}, {2, 2}};
	for (const auto& [old, expected] : cases)
	{
		CDmElement* op = Operator("op", "render_animated_sprites");
		op->SetValue("orientation_type", old);
		EXPECT_EQ(Convert(op)->GetMemberInt("m_nOrientationType", -1), expected) << old;
	}
}

TEST_F(ParticleCustomImporters, SpriteWithMissingMaterialIsDisabled)
{
	m_pDefinition->SetValue("material", "effects/nothing_here");
	KeyValues3* t = Convert(Operator("op", "render_animated_sprites"));
	EXPECT_STREQ(t->GetMemberString("m_hTexture", "<none>"), "");
	EXPECT_TRUE(t->GetMemberBool("m_bDisableOperator", false));
}

TEST_F(ParticleCustomImporters, TrailSettingsAndSplineCheck)
{
	CDmElement* op = Operator("op", "render_sprite_trail");
	// Two components are negative to show the lower bound: -1 and -0.25 become 0 in the tint
	// factor, while 2 stays 2, so there is no upper bound at 1.
	op->SetValue("tail color and alpha scale factor", Vec4D<float>(0.5f, -1.0f, 2.0f, -0.25f));
	KeyValues3* t = Convert(op);
	EXPECT_STREQ(t->GetMemberString("_class"), "C_OP_RenderTrails");
	// The operator sets none of these, so they are the values written for every plain trail. The U
	// scale must be absent, where a rope gets -1.
	EXPECT_DOUBLE_EQ(t->GetMemberDouble("m_flRadiusScale"), 0.5);
	EXPECT_DOUBLE_EQ(t->GetMemberDouble("m_flFinalTextureScaleV"), -1.0);
	EXPECT_DOUBLE_EQ(t->GetMemberDouble("m_flFinalTextureOffsetV"), 1.0);
	EXPECT_EQ(t->FindMemberNoHint("m_flFinalTextureScaleU"), nullptr);
	EXPECT_DOUBLE_EQ(t->GetMemberDouble("m_flConstrainRadiusToLengthRatio"), 1.0);
	EXPECT_EQ(ImporterFloats(t->FindMemberNoHint("m_vEndTrailTintFactor"), 4), (std::vector<float>{0.5f, 0.0f, 2.0f, 0.0f}));
	// No material, so no spline type: disabled with the trail message.
	EXPECT_TRUE(t->GetMemberBool("m_bDisableOperator", false));
	EXPECT_TRUE(AnyWarning("Operator C_OP_RenderTrails uses splinetype == 0"));

	CDmElement* unconstrained = Operator("op", "render_sprite_trail");
	// Switching the constraint off leaves the member out altogether, whereas leaving the setting
	// unset, as above, writes 1.
	unconstrained->SetValue("constrain radius to length", false);
	EXPECT_EQ(Convert(unconstrained)->FindMemberNoHint("m_flConstrainRadiusToLengthRatio"), nullptr);
}

// A material of the Refract shader sets the refraction flag and must not raise the spline type
// warning, which the trail without a material does raise.
TEST_F(ParticleCustomImporters, RefractionNeverTriggersTheSplineCheck)
{
	UseMaterial("effects/glass", "\"Refract\"\n{\n\t\"$normalmap\" \"effects/glass_normal\"\n}\n");
	KeyValues3* t = Convert(Operator("op", "render_sprite_trail"));
	EXPECT_FALSE(AnyWarning("splinetype"));
	EXPECT_TRUE(t->GetMemberBool("m_bRefract", false));
}

TEST_F(ParticleCustomImporters, RopeMappingWithoutTexture)
{
	CDmElement* op = Operator("op", "RENDER_ROPE");
	// A negative texel size cannot be used for the division and is replaced by 0.1, which gives
	// the k below.
	op->SetValue("texel_size", -1.0f);
	op->SetValue("texture_scroll_rate", 2.0f);
	op->SetValue("texture_offset", 64.0f);
	op->SetValue("scale offset by CP distance", true);
	KeyValues3* t = Convert(op);
	EXPECT_STREQ(t->GetMemberString("_class"), "C_OP_RenderRopes");
	// texel 0.1, so k = 10; H = 256 without a texture.
	const float k = 1.0f / 0.1f;
	// With k = 10 the world size is 10, the offset is 10 * 64 / 256 = 2.5, the offset scale is 640
	// / 65536, about 0.00977, and the scroll rate is 10 * 2 = 20. The comparison is in float
	// because 0.1 has no exact binary form.
	EXPECT_FLOAT_EQ(float(t->GetMemberDouble("m_flTextureVWorldSize")), k);
	EXPECT_FLOAT_EQ(float(t->GetMemberDouble("m_flTextureVOffset")), k * 64.0f / 256.0f);
	EXPECT_FLOAT_EQ(float(t->GetMemberDouble("m_flScaleVOffsetByControlPointDistance")), k * 64.0f / 65536.0f);
	EXPECT_FLOAT_EQ(float(t->GetMemberDouble("m_flTextureVScrollRate")), k * 2.0f);
	// No subdivision count is set, so both limits take 3; the next test sets 6 and expects 6 as
	// the maximum.
	EXPECT_EQ(t->GetMemberInt("m_nMaxTesselation"), 3);
	EXPECT_EQ(t->GetMemberInt("m_nMinTesselation"), 3);
	EXPECT_DOUBLE_EQ(t->GetMemberDouble("m_flFinalTextureScaleU"), -1.0);
	EXPECT_TRUE(AnyWarning("Operator C_OP_RenderRopes in system uses splinetype == 0"));
	// No old setting of the rope survives as an unknown member.
	EXPECT_EQ(t->FindMemberNoHint("texel_size"), nullptr);
}

TEST_F(ParticleCustomImporters, RopeScaledBySizeUsesFixedScale)
{
	CDmElement* op = Operator("op", "render_rope");
	op->SetValue("texel_size", 0.5f);
	op->SetValue("texture_scroll_rate", 4.0f);
	op->SetValue("scale texture by CP distance", true);
	op->SetValue("scale scroll by CP distance", true);
	op->SetValue("subdivision_count", 6);
	KeyValues3* t = Convert(op);
	// Scaling by control point distance moves the size out of the world size, which is then 0, and
	// into the separate scale member. The default of -1 makes an absent world size fail.
	EXPECT_DOUBLE_EQ(t->GetMemberDouble("m_flTextureVWorldSize", -1), 0.0);
	EXPECT_DOUBLE_EQ(t->GetMemberDouble("m_flScaleVSizeByControlPointDistance"), 0.5);
	// The height of 256 cancels out: 1024 / 128 = 8, the same as 4 / 0.5.
	EXPECT_FLOAT_EQ(float(t->GetMemberDouble("m_flTextureVScrollRate")), 256.0f * 4.0f / (256.0f * 0.5f));
	EXPECT_EQ(t->GetMemberInt("m_nMaxTesselation"), 6);
}

// The offset scale divides by the texture's height squared: a height from 46,341 up does not fit an int squared.
TEST_F(ParticleCustomImporters, RopeOffsetScaleOfATallTexture)
{
	// The height of 50,000 is chosen because its square, 2,500,000,000, is beyond the
	// 2,147,483,647 that a 32-bit int can hold.
	CUtlBuffer texture;
	CUtlString error;
	ASSERT_TRUE(BuildZTFFromDescription("size 1 50000\nformat RGBA8888\nmips 1\npattern solid\n", texture, error))
	    << error.Get();
	// The length is passed explicitly because the texture is binary: built from the pointer alone,
	// the string would end at the first zero byte.
	MakeFile("game/mod/materials/effects/rope.ztf",
	         std::string(static_cast<const char*>(texture.Base()), size_t(texture.TellPut())));
	// The texture's source image (a 2x2 TGA) and its old texture file, which gives the height.
	AddPath("game/content", "IMPORT_CONTENT");
	SetParticleExportRoot(P("export/content/mod").c_str());
	const char tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
	// The header also needs its explicit size, as it begins with a zero byte. The 16 bytes after
	// it are the 2x2 pixels at four bytes each.
	MakeFile("game/content/materialsrc/effects/rope.tga", std::string(tga, sizeof(tga)) + std::string(16, '\x7f'));
	UseMaterial("effects/rope", "\"SpriteCard\"\n{\n\t\"$basetexture\" \"effects/rope\"\n}\n");
	CDmElement* op = Operator("op", "render_rope");
	op->SetValue("texel_size", 0.5f);
	op->SetValue("texture_offset", 64.0f);
	op->SetValue("scale offset by CP distance", true);
	KeyValues3* t = Convert(op);
	// The export root outlives the conversion, so it is reset before the ASSERT below: a failed
	// ASSERT leaves the test at once and would skip a reset placed after it.
	SetParticleExportRoot("");
	// An empty texture name would mean that the image was not found, and the height checks below
	// would then fail for a misleading reason.
	ASSERT_STRNE(t->GetMemberString("m_hTexture", ""), "");
	// With k = 2 the offset is 128 / 50000 = 0.00256 and the offset scale is 128 / 2,500,000,000 =
	// 5.12e-8. The square is formed from floats, so the expected value does not overflow either.
	const float k = 1.0f / 0.5f;
	EXPECT_FLOAT_EQ(float(t->GetMemberDouble("m_flTextureVOffset")), k * 64.0f / 50000.0f);
	EXPECT_FLOAT_EQ(float(t->GetMemberDouble("m_flScaleVOffsetByControlPointDistance")),
	                k * 64.0f / (50000.0f * 50000.0f));
}

// The additive material is what brings the flag for drawing interleaved with siblings; the next
// test has no material and expects the flag to be absent. The old "sequence 0 model" setting turns
// into one entry of a list.
TEST_F(ParticleCustomImporters, ModelsListTheirModel)
{
	UseMaterial("effects/additive", "\"SpriteCard\"\n{\n\t\"$additive\" \"1\"\n}\n");
	CDmElement* op = Operator("op", "Render models");
	op->SetValue("sequence 0 model", "props/crate.mdl");
	KeyValues3* t = Convert(op);
	EXPECT_STREQ(t->GetMemberString("_class"), "C_OP_RenderModels");
	KeyValues3* list = t->FindMemberNoHint("m_ModelList");
	// ASSERT is used for the list and its length because the lines below dereference the first
	// element.
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list->GetArrayElementCount(), 1);
	EXPECT_STREQ(list->GetArrayElement(0)->GetMemberString("_class"), "ModelReference_t");
	EXPECT_EQ(std::string(list->GetArrayElement(0)->GetMemberString("m_model")), ConvertModelReference("props/crate.mdl"));
	EXPECT_TRUE(t->GetMemberBool("m_bAnimated"));
	EXPECT_TRUE(t->GetMemberBool("m_bForceDrawInterlevedWithSiblings", false));
	EXPECT_NE(t->FindMemberNoHint("m_bSuppressTint"), nullptr);
	EXPECT_EQ(t->FindMemberNoHint("m_hModel0"), nullptr);
}

TEST_F(ParticleCustomImporters, ModelsWithoutBlendOrModel)
{
	KeyValues3* t = Convert(Operator("op", "Render models"));
	// Without a model the list is left out rather than written empty.
	EXPECT_EQ(t->FindMemberNoHint("m_ModelList"), nullptr);
	EXPECT_EQ(t->FindMemberNoHint("m_bForceDrawInterlevedWithSiblings"), nullptr);
	EXPECT_TRUE(t->GetMemberBool("m_bAnimated"));
}

// Four operators run against one definition, so they see the same material. Each block finishes
// its checks before the next Convert replaces the table that all four pointers refer to.
TEST_F(ParticleCustomImporters, BlobsProjectedDeferredAndStatus)
{
	m_pDefinition->SetValue("material", "effects/blob");
	KeyValues3* blobs = Convert(Operator("op", "render_blobs"));
	EXPECT_STREQ(blobs->GetMemberString("_class"), "C_OP_RenderBlobs");
	const std::string material = blobs->GetMemberString("m_hMaterial");
	// Only the end part of the blob material's path is required here, while the projected material
	// below must match in full.
	EXPECT_NE(material.find("effects/blob.zmat"), std::string::npos) << material;

	KeyValues3* projected = Convert(Operator("op", "Render projected"));
	EXPECT_STREQ(projected->GetMemberString("_class"), "C_OP_RenderProjected");
	EXPECT_STREQ(projected->GetMemberString("m_hProjectedMaterial"), "materials/effects/blob.zmat");
	EXPECT_TRUE(projected->GetMemberBool("m_bFlipHorizontal"));

	KeyValues3* light = Convert(Operator("op", "Render Deferred Light"));
	EXPECT_STREQ(light->GetMemberString("_class"), "C_OP_RenderDeferredLight");
	EXPECT_STREQ(light->GetMemberString("m_hTexture", "<none>"), "");
	ASSERT_NE(light->FindMemberNoHint("m_bUseTexture"), nullptr);
	// The default is true, so the check passes only if false was written, in keeping with the
	// empty texture name.
	EXPECT_FALSE(light->GetMemberBool("m_bUseTexture", true));

	KeyValues3* status = Convert(Operator("op", "Render Status Effect"));
	EXPECT_STREQ(status->GetMemberString("_class"), "C_OP_RenderStatusEffect");
	EXPECT_TRUE(AnyWarning("performed basic import for operator C_OP_RenderStatusEffect"));
}

// One row of the table at the end: the old function name, the class it must become, the old
// exponent attribute and the new member that receives it.
struct ExponentCase_t
{
	const char* m_pszFunction;
	const char* m_pszClass;
	const char* m_pszOldAttribute;
	const char* m_pszMember;
};

// Joins the conversion fixture to a test parameter, so every row runs as its own test with a fresh
// definition and table.
class ParticleRandomExponent : public ParticleCustomImporters, public ::testing::WithParamInterface<ExponentCase_t>
{
};

// A quarter of the old exponent, except that 1 stays 1.
TEST_P(ParticleRandomExponent, QuartersTheExponent)
{
	const ExponentCase_t& c = GetParam();
	// The value 2 gives 0.5, 1 stays 1 instead of becoming 0.25, and 0 stays 0. These are exact in
	// binary, so the comparison as doubles holds. The default of -1 keeps a missing member from
	// passing as 0.
	const std::pair<float, double> values[] = {{2.0f, 0.5}, {1.0f, 1.0}, {0.0f, 0.0}};
	for (const auto& [old, expected] : values)
	{
		CDmElement* op = Operator("op", c.m_pszFunction);
		op->SetValue(c.m_pszOldAttribute, old);
		KeyValues3* t = Convert(op, "initializers");
		EXPECT_STREQ(t->GetMemberString("_class"), c.m_pszClass);
		EXPECT_DOUBLE_EQ(t->GetMemberDouble(c.m_pszMember, -1.0), expected) << c.m_pszFunction << " " << old;
	}
	// Without the old exponent there is nothing to scale.
	EXPECT_EQ(Convert(Operator("op", c.m_pszFunction), "initializers")->FindMemberNoHint(c.m_pszMember), nullptr);
}

// The attribute and member names follow no common pattern, so each row spells them out. The three
// rotation rows read different old attributes but write the same member, and the two rows with a
// plain "exponent" share theirs.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParticleRandomExponent,
    ::testing::Values(
        ExponentCase_t{"Alpha Random", "C_INIT_RandomAlpha", "alpha_random_exponent", "m_flAlphaRandExponent"},
        ExponentCase_t{"Lifetime Random", "C_INIT_RandomLifeTime", "lifetime_random_exponent", "m_fLifetimeRandExponent"},
        ExponentCase_t{"Scalar Random", "C_INIT_RandomScalar", "exponent", "m_flExponent"},
        ExponentCase_t{"Alpha Window Threshold Random", "C_INIT_RandomAlphaWindowThreshold", "exponent", "m_flExponent"},
        ExponentCase_t{"Radius Random", "C_INIT_RandomRadius", "radius_random_exponent", "m_flRadiusRandExponent"},
        ExponentCase_t{"Trail Length Random", "C_INIT_RandomTrailLength", "length_random_exponent",
                       "m_flLengthRandExponent"},
        ExponentCase_t{"Rotation Random", "C_INIT_RandomRotation", "rotation_random_exponent",
                       "m_flRotationRandExponent"},
        ExponentCase_t{"Rotation Yaw Random", "C_INIT_RandomYaw", "yaw_random_exponent", "m_flRotationRandExponent"},
        ExponentCase_t{"Rotation Speed Random", "C_INIT_RandomRotationSpeed", "rotation_speed_random_exponent",
                       "m_flRotationRandExponent"}));

// For a game named like "brix" a model missing from the old game is still named under the models folder once.
TEST_F(ParticleCustomImporters, BrixModelNamesTheModelsFolderOnce)
{
	// The mod name selects the game-specific behaviour, so it has to be set before Convert. The
	// same operator is converted again below under another name to show the difference.
	SetQuarn2ModName("brixmod");
	CDmElement* op = Operator("op", "Render models");
	op->SetValue("sequence 0 model", "models/props/crate.mdl");
	op->SetValue("model LOD", 2);
	KeyValues3* t = Convert(op);
	const std::string model = t->FindMemberNoHint("m_ModelList")->GetArrayElement(0)->GetMemberString("m_model");
	EXPECT_EQ(model, ConvertModelReference("models/props/crate.mdl"));
	// The old name already starts with "models/", so adding the folder again would give
	// "models/models". This check states that directly, whatever ConvertModelReference returns.
	EXPECT_EQ(model.find("models/models"), std::string::npos) << model;
	EXPECT_EQ(t->FindMemberNoHint("m_nLOD"), nullptr) << "only for a game named like orra";

	SetQuarn2ModName("orramod");
	// The old level of detail 2 arrives as 1 for this mod, while the conversion above left the
	// member out.
	EXPECT_EQ(Convert(op)->GetMemberInt("m_nLOD", -1), 1);
}
