// The operators that do not convert setting by setting: renderers whose look lived in an old material, and random
// initializers whose exponent is measured differently now.
#include <pcf_to_quarn2/pcf_to_quarn2.h>

#include <datamodel/dmattribute.h>
#include <datamodel/dmelement.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/particlematerials.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/ztfconversion.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
const CDmAttribute* Find(const CDmElement* element, const char* name)
{
	// Lookups on a null element behave like lookups of a missing attribute, so the Read helpers
	// need no null test of their own.
	return element ? element->FindAttribute(name) : nullptr;
}

float ReadFloat(const CDmElement* element, const char* name, float absent)
{
	// The fallback stands in only for a missing attribute. A present one is passed on whatever its
	// range, so callers clamp or test the result themselves, as ImportSprites does with the
	// orientation and ImportRopes with the texel size.
	const CDmAttribute* attribute = Find(element, name);
	return attribute ? attribute->GetValue<float>() : absent;
}

int ReadInt(const CDmElement* element, const char* name, int absent)
{
	const CDmAttribute* attribute = Find(element, name);
	return attribute ? attribute->GetValue<int>() : absent;
}

bool ReadBool(const CDmElement* element, const char* name, bool absent)
{
	const CDmAttribute* attribute = Find(element, name);
	return attribute ? attribute->GetValue<bool>() : absent;
}

// The definition's "material": absentName when missing, empty when not a string.
std::string MaterialName(const CDmElement* definition, const char* absentName)
{
	const CDmAttribute* attribute = Find(definition, "material");
	if (!attribute)
		return absentName;
	// A present but unusable material does not fall back to absentName: the white default of the
	// renderers covers only a definition that has no such attribute at all.
	if (attribute->GetType() != AT_STRING || !attribute->GetStringValue())
		return "";
	return attribute->GetStringValue();
}

bool ContainsNoCase(const char* text, const char* part)
{
	// A null text counts as no match, which lets callers pass the mod name on without testing it.
	// The part must not be null.
	return text && strcasestr(text, part) != nullptr;
}

std::string JoinMaterials(const std::string& name)
{
	return "materials/" + name;
}

// "materials" + name renamed to the new material and made a resource name.
std::string NewMaterialResource(const std::string& name)
{
	CBufferString renamed;
	GenerateQuarn2Filename(JoinMaterials(name).c_str(), "zmat", renamed);
	CBufferString fixed(renamed.Get());
	FixupResourceName(fixed);
	return fixed.Get();
}

void SetFloat(KeyValues3* table, const char* member, float value)
{
	// The value is stored as a double but tagged as a 32-bit float.
	table->SetMemberDouble(member, double(value), KV3_SUBTYPE_FLOAT32);
}

void SetBool(KeyValues3* table, const char* member, bool value)
{
	table->SetMemberBool(member, value);
}

void Disable(KeyValues3* table, const char* message)
{
	// The operator stays in the output with its converted settings; it is only flagged as disabled
	// and reported, so it can still be found and repaired by hand.
	ReportParticleImportWarning(message);
	SetBool(table, "m_bDisableOperator", true);
}

bool HasSplineType(const RenderOpMaterialParams_t& params)
{
	// A material that gives no spline type counts as type 0. ImportSprites therefore leaves such
	// an operator enabled, while ImportTrails and ImportRopes disable it unless the material
	// refracts.
	return params.m_bSplineTypePresent && params.m_nSplineType != 0;
}

// Names the render operator's class and imports the definition's material (white when it names none).
RenderOpMaterialParams_t StartRenderOperator(KeyValues3* table, CDmElement* definition, CDmElement* oldOperator,
                                             const char* className)
{
	// The callers read m_hTexture from the table right after this returns, so the material import
	// has to come before anything that depends on the texture. The returned parameters decide
	// later whether the operator can work with its material.
	SetParticleClassName(table, className);
	RenderOpMaterialParams_t params;
	ImportRenderOperatorMaterial(definition, oldOperator, table, MaterialName(definition, "zgui\\white").c_str(),
	                             params);
	return params;
}

// The last parameter has no name in the importers because they don't use it; it is there so that
// they all fit the function type stored in CustomImporterTable.
bool ImportSprites(KeyValues3* table, CDmElement* definition, CDmElement* oldOperator, const char*)
{
	if (IsVerbose())
		Log_Msg(LOG_PARTICLEIMPORT, "-CustomImporter_render_animated_sprites-\n");
	const RenderOpMaterialParams_t params = StartRenderOperator(table, definition, oldOperator, "C_OP_RenderSprites");
	ImportElementAttributes(oldOperator, table);
	// Written after the generic attribute import, so the clamped number replaces whatever that
	// stored here. An old value of 7 becomes 3, -1 becomes 0, and a missing one becomes 0.
	table->SetMemberInt("m_nOrientationType", std::clamp(ReadInt(oldOperator, "orientation_type", 0), 0, 3));
	// An empty texture name disables the operator without a warning. When the member does not
	// exist at all, nothing is changed.
	if (KeyValues3* texture = table->FindMemberNoHint("m_hTexture"); texture && !*texture->GetString())
		SetBool(table, "m_bDisableOperator", true);
	// Refracting materials are exempt from the spline test. For the others sprites need the
	// opposite of what trails and ropes need.
	if (!params.m_bRefract && HasSplineType(params))
		Disable(table, "\tOperator C_OP_RenderSprites uses splinetype != 0 in its material, but 0 is required. "
		               "Disabling operator\n");
	return true;
}

bool ImportTrails(KeyValues3* table, CDmElement* definition, CDmElement* oldOperator, const char*)
{
	const RenderOpMaterialParams_t params = StartRenderOperator(table, definition, oldOperator, "C_OP_RenderTrails");
	// Taken as a string of its own, because the table is changed many times below. An empty name
	// also keeps GetTextureClampT from being called and leaves m_bClampV false.
	const std::string texture = table->GetMemberString("m_hTexture", "");
	SetBool(table, "m_bClampV", !texture.empty() && GetTextureClampT(texture.c_str()));
	ImportElementAttributes(oldOperator, table);
	// The fixed values from here on follow the generic import, so they win over anything it put
	// into the same members. Moving them above that call would let old settings overwrite them.
	SetFloat(table, "m_flRadiusScale", 0.5f);
	// Trails flip U only for a non-zero orientation, whereas ropes flip it when the orientation is
	// zero or missing. Read as u * scale + offset, the pair -1 and 1 turns 0.25 into 0.75, a
	// mirror image.
	if (params.m_bOrientationPresent && params.m_nOrientation != 0)
	{
		SetFloat(table, "m_flFinalTextureScaleU", -1.0f);
		SetFloat(table, "m_flFinalTextureOffsetU", 1.0f);
	}
	SetFloat(table, "m_flFinalTextureScaleV", -1.0f);
	SetFloat(table, "m_flFinalTextureOffsetV", 1.0f);
	// A missing setting counts as true, so the ratio is left out only when the old operator
	// explicitly says false.
	if (ReadBool(oldOperator, "constrain radius to length", true))
		SetFloat(table, "m_flConstrainRadiusToLengthRatio", 1.0f);
	if (const CDmAttribute* tint = Find(oldOperator, "tail color and alpha scale factor"))
	{
		const Vec4D<float>& v = tint->GetValue<Vec4D<float>>();
		// Only negative components are cut off; there is no upper limit. A factor of (-0.5, 2, 0,
		// 1) is stored as (0, 2, 0, 1).
		const float clamped[4] = {std::max(v.x, 0.0f), std::max(v.y, 0.0f), std::max(v.z, 0.0f), std::max(v.w, 0.0f)};
		table->SetMemberFloatArray("m_vEndTrailTintFactor", 4, clamped, KV3_SUBTYPE_VECTOR4D);
	}
	if (!params.m_bRefract && !HasSplineType(params))
		Disable(table, "\tOperator C_OP_RenderTrails uses splinetype == 0 in its material, but != 0 is required. "
		               "Disabling operator\n");
	return true;
}

bool ImportRopes(KeyValues3* table, CDmElement* definition, CDmElement* oldOperator, const char*)
{
	// The operator's class and texture come first, then the texture height, because the offset and
	// scroll formulas further down divide by that height. Two sets of formulas follow, one for
	// ordinary and one for refracting materials, and in each the size, scroll and offset can be
	// tied to control point distance separately.
	const RenderOpMaterialParams_t params = StartRenderOperator(table, definition, oldOperator, "C_OP_RenderRopes");
	// This height stays in use when there is no texture or its dimensions can't be read, so the
	// formulas still have a divisor.
	int height = 256;
	const std::string texture = table->GetMemberString("m_hTexture", "");
	if (!texture.empty())
	{
		// Ten is the length of "materials/". The characters are cut without a comparison, so the
		// texture name has to begin with that folder; a name of ten characters or fewer becomes
		// empty. As an example, "materials/rope/cable.abc" ends up as "rope/cable.ztf".
		std::string old = texture.size() > 10 ? texture.substr(10) : std::string();
		const size_t dot = old.find_last_of('.');
		const size_t slash = old.find_last_of("/\\");
		// A dot counts as the start of an extension only behind the last slash. Otherwise
		// "fx.v2/rope" would be cut down to "fx".
		if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
			old.erase(dot);
		old += ".ztf";
		int width = 0, h = 0;
		if (GetZTFDimensions(old.c_str(), width, h))
			height = h;
	}
	SetBool(table, "m_bClampV", !texture.empty() && GetTextureClampT(texture.c_str()));
	ImportElementAttributes(oldOperator, table);
	SetFloat(table, "m_flRadiusScale", 0.5f);
	if (!params.m_bOrientationPresent || params.m_nOrientation == 0)
	{
		SetFloat(table, "m_flFinalTextureScaleU", -1.0f);
		SetFloat(table, "m_flFinalTextureOffsetU", 1.0f);
	}
	float texel = ReadFloat(oldOperator, "texel_size", 0.1f);
	// Written as a negated comparison so that NaN is replaced too, along with zero and negative
	// sizes. The divisions by texel below rely on it not being zero.
	if (!(texel > 0.0f))
		texel = 0.1f;
	const float rate = ReadFloat(oldOperator, "texture_scroll_rate", 0.0f);
	const float offset = ReadFloat(oldOperator, "texture_offset", 0.0f);
	const bool bySize = ReadBool(oldOperator, "scale texture by CP distance", false);
	const bool byScroll = ReadBool(oldOperator, "scale scroll by CP distance", false);
	const bool byOffset = ReadBool(oldOperator, "scale offset by CP distance", false);
	const float h = float(height);
	const float hh = h * h;
	// For ordinary materials the factor k carries the texture size into offset and scroll. With
	// texel 0.1 and no distance scaling k is 10; at height 256 an offset of 0.5 becomes 10 * 0.5 /
	// 256, about 0.0195, and a scroll rate of 2 becomes 20.
	if (!params.m_bRefract)
	{
		float k;
		if (!bySize)
		{
			k = 1.0f / texel;
			SetFloat(table, "m_flTextureVWorldSize", k);
		}
		else
		{
			// Size by distance sets the plain world size to zero and hands the texel size to the
			// distance member instead. There is no single size to derive k from then, so it is the
			// constant 256, and the warning tells the user that offset or scroll are
			// approximations. The import goes on regardless.
			SetFloat(table, "m_flTextureVWorldSize", 0.0f);
			SetFloat(table, "m_flScaleVSizeByControlPointDistance", texel);
			k = 256.0f;
			if (rate > 0.0f || offset > 0.0f)
				Log_Warning(LOG_PARTICLEIMPORT,
				            "Cannot exactly import particle system \"%s\" because it scales size and uses offset or "
				            "scroll!\n",
				            CDisplayText(definition ? definition->GetName() : "").Get());
		}
		SetFloat(table, "m_flTextureVOffset", k * offset / h);
		// The distance member is added beside the plain offset, which keeps its value. The scroll
		// rate below is different: its plain member is set to zero when the distance member is
		// used.
		if (byOffset)
			SetFloat(table, "m_flScaleVOffsetByControlPointDistance", k * offset / hh);
		// Three cases: without distance scaling the rate is k * rate; with scroll scaling alone it
		// moves to the distance member as rate / h; with size and scroll both scaled only a plain
		// rate is written. In the last case height 256, texel 0.1 and rate 1 give 256 * 1 / (256 *
		// 0.1) = 10.
		if (!byScroll)
			SetFloat(table, "m_flTextureVScrollRate", k * rate);
		else if (!bySize)
		{
			SetFloat(table, "m_flTextureVScrollRate", 0.0f);
			SetFloat(table, "m_flScaleVScrollByControlPointDistance", rate / h);
		}
		else
			SetFloat(table, "m_flTextureVScrollRate", k * rate / (h * texel));
	}
	else
	{
		// Refracting materials take the world size as height times texel, so 256 and 0.1 give 25.6
		// where the other branch gives 10. Offset and scroll rate pass through unscaled unless
		// they depend on distance.
		if (!bySize)
			SetFloat(table, "m_flTextureVWorldSize", h * texel);
		else
		{
			SetFloat(table, "m_flTextureVWorldSize", 0.0f);
			SetFloat(table, "m_flScaleVSizeByControlPointDistance", texel);
		}
		SetFloat(table, "m_flTextureVOffset", offset);
		if (byOffset)
			SetFloat(table, "m_flScaleVOffsetByControlPointDistance", offset / h);
		if (byScroll)
		{
			SetFloat(table, "m_flTextureVScrollRate", 0.0f);
			SetFloat(table, "m_flScaleVScrollByControlPointDistance", rate / h);
		}
		else
			SetFloat(table, "m_flTextureVScrollRate", rate);
	}
	// Minimum and maximum get the same number, which pins the tessellation to the old subdivision
	// count, or to 3 when there is none.
	const int subdivisions = ReadInt(oldOperator, "subdivision_count", 3);
	table->SetMemberInt("m_nMaxTesselation", subdivisions);
	table->SetMemberInt("m_nMinTesselation", subdivisions);
	if (!params.m_bRefract && !HasSplineType(params))
		Disable(table, "\tOperator C_OP_RenderRopes in system uses splinetype == 0 in its material, but != 0 is "
		               "required. Disabling operator\n");
	return true;
}

// An old material is blended when "$additive" or, failing that, "$translucent" is set.
bool IsOldMaterialBlended(const std::string& materialName)
{
	if (!g_pFullFileSystem)
		return false;
	std::string name = JoinMaterials(materialName);
	const size_t dot = name.find_last_of('.');
	const size_t slash = name.find_last_of("/\\");
	if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
		name.erase(dot);
	name += ".zmt";
	// This object is released through deleteThis below, whether or not the file loads. An early
	// return in between would leak it. A file that can't be loaded leaves the material not
	// blended.
	KeyValues* material = new KeyValues("material");
	bool blended = false;
	if (material->LoadFromFile(g_pFullFileSystem, name.c_str(), "IMPORT_GAME"))
	{
		const int additive = material->GetInt("$additive", 0);
		blended = additive != 0 || material->GetInt("$translucent", 0) != 0;
	}
	material->deleteThis();
	return blended;
}

// The model is read straight from the old operator and written as a one-entry m_ModelList. The
// single m_hModel0 member is removed after the generic import, because that import could otherwise
// bring it back.
bool ImportModels(KeyValues3* table, CDmElement* definition, CDmElement* oldOperator, const char*)
{
	const CDmAttribute* modelAttribute = Find(oldOperator, "sequence 0 model");
	const std::string model = modelAttribute && modelAttribute->GetType() == AT_STRING &&
	                                  modelAttribute->GetStringValue()
	                              ? modelAttribute->GetStringValue()
	                              : "";
	// The attribute is looked for first, so a definition without a material skips the file lookup
	// and counts as not blended.
	const bool blended = Find(definition, "material") && IsOldMaterialBlended(MaterialName(definition, ""));
	SetParticleClassName(table, "C_OP_RenderModels");
	ImportElementAttributes(oldOperator, table);
	table->RemoveMemberByName("m_hModel0");
	const char* gameName = GetQuarn2ModName();
	if (!model.empty())
	{
		SetBool(table, "m_bSuppressTint", !ModelAllowsTint(model.c_str()));
		KeyValues3* list = table->FindOrCreateMember("m_ModelList");
		// Only sequence 0 is read, so the list has exactly one entry. The new element is turned
		// into an empty table before members are set on it.
		list->SetArrayElementCount(1);
		KeyValues3* reference = list->GetArrayElement(0);
		reference->SetToEmptyTable();
		SetParticleClassName(reference, "ModelReference_t");
		std::string converted = ConvertModelReference(model.c_str());
		// The second fixup needs all of these together: a "brix" mod, a name that starts with
		// "models" in any case, and a model that does not exist under IMPORT_GAME. The file system
		// pointer is tested before its use, and the disk is asked last.
		if (ContainsNoCase(gameName, "brix") && strncasecmp(model.c_str(), "models", 6) == 0 && g_pFullFileSystem &&
		    !g_pFullFileSystem->FileExists(model.c_str(), "IMPORT_GAME"))
		{
			// The converted name already begins with the models folder: name it once, not twice.
			CBufferString fixed(converted.c_str());
			FixupResourceName(fixed);
			converted = fixed.Get();
		}
		reference->SetMemberString("m_model", converted.c_str(), KV3_SUBTYPE_STRING);
	}
	// The generic import leaves the old material name here, so it gets the "materials/" prefix and
	// the new naming. An empty override is left alone.
	if (KeyValues3* override = table->FindMemberNoHint("m_hOverrideMaterial"); override && *override->GetString())
		table->SetMemberString("m_hOverrideMaterial", NewMaterialResource(override->GetString()).c_str());
	SetBool(table, "m_bAnimated", true);
	if (blended)
		SetBool(table, "m_bForceDrawInterlevedWithSiblings", true);
	// The old value is not read: the mere presence of the setting gives LOD 1, and only for a mod
	// whose name contains "orra".
	if (ContainsNoCase(gameName, "orra") && Find(oldOperator, "model LOD"))
		table->SetMemberInt("m_nLOD", 1);
	return true;
}

bool ImportBlobs(KeyValues3* table, CDmElement* definition, CDmElement* oldOperator, const char*)
{
	const std::string material = NewMaterialResource(MaterialName(definition, "zgui\\white"));
	SetParticleClassName(table, "C_OP_RenderBlobs");
	ImportElementAttributes(oldOperator, table);
	// The blob material comes from the definition, not from the operator, and is set last so that
	// the generic import can't replace it.
	table->SetMemberString("m_hMaterial", material.c_str());
	return true;
}

bool ImportDeferredLight(KeyValues3* table, CDmElement* definition, CDmElement* oldOperator, const char*)
{
	SetParticleClassName(table, "C_OP_RenderDeferredLight");
	ImportElementAttributes(oldOperator, table);
	std::string texture;
	const std::string material = MaterialName(definition, "");
	bool found = false;
	if (!material.empty())
	{
		RenderOpMaterialParams_t params;
		std::string lookedUp;
		// The looked-up name is taken over only on success, so a failed lookup always leaves the
		// texture empty. In that case m_bUseTexture is switched off, while m_hTexture is still
		// written as an empty string.
		found = GetRenderOpMaterialParams(material.c_str(), lookedUp, params, false);
		if (found)
			texture = lookedUp;
	}
	if (!found)
		SetBool(table, "m_bUseTexture", false);
	table->SetMemberString("m_hTexture", texture.c_str());
	return true;
}

bool ImportProjected(KeyValues3* table, CDmElement* definition, CDmElement* oldOperator, const char*)
{
	SetParticleClassName(table, "C_OP_RenderProjected");
	ImportElementAttributes(oldOperator, table);
	const std::string material = MaterialName(definition, "");
	if (!material.empty())
	{
		// The limit applies before the extension is swapped, so the finished name can reach 259 +
		// 5 = 264 characters. Unlike NewMaterialResource, this path neither renames nor fixes up
		// the name: "decals/Scorch.zmt" becomes "materials/decals/Scorch.zmat", with its case
		// kept.
		std::string name = JoinMaterials(material).substr(0, 259);
		const size_t dot = name.find_last_of('.');
		const size_t slash = name.find_last_of("/\\");
		if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
			name.erase(dot);
		name += ".zmat";
		table->SetMemberString("m_hProjectedMaterial", name.c_str());
	}
	SetBool(table, "m_bFlipHorizontal", true);
	return true;
}

bool ImportStatusEffect(KeyValues3* table, CDmElement*, CDmElement* oldOperator, const char*)
{
	SetParticleClassName(table, "C_OP_RenderStatusEffect");
	ImportElementAttributes(oldOperator, table);
	// The import still reports success, so the operator stays in the converted system and this
	// message is the only sign of the manual work left.
	ReportParticleImportWarning("Warning: performed basic import for operator C_OP_RenderStatusEffect. This particle "
	                            "system and this operator's textures need to be imported by hand.\n");
	return true;
}

// The random initializers: the exponent is a quarter of the old one, except that 1 stays 1.
template <const char* ClassName, const char* ExponentMember>
bool ImportRandomExponent(KeyValues3* table, CDmElement*, CDmElement* oldOperator, const char*)
{
	SetParticleClassName(table, ClassName);
	ImportElementAttributes(oldOperator, table);
	// Read back after the generic import, so the scaling works on the converted member. When the
	// member is missing nothing is written.
	if (KeyValues3* exponent = table->FindMemberNoHint(ExponentMember))
	{
		const float value = exponent->GetFloat();
		// The comparison is exact: 1 stays 1, but 1.2 becomes 0.3, 2 becomes 0.5 and 4 becomes 1.
		if (value != 1.0f)
			SetFloat(table, ExponentMember, value * 0.25f);
	}
	return true;
}

// ImportRandomExponent takes these as template arguments. A string literal can't be one, but the
// address of a named constant array with static storage can.
constexpr char kRandomAlpha[] = "C_INIT_RandomAlpha";
constexpr char kRandomLifeTime[] = "C_INIT_RandomLifeTime";
constexpr char kRandomScalar[] = "C_INIT_RandomScalar";
constexpr char kRandomAlphaWindow[] = "C_INIT_RandomAlphaWindowThreshold";
constexpr char kRandomRadius[] = "C_INIT_RandomRadius";
constexpr char kRandomTrailLength[] = "C_INIT_RandomTrailLength";
constexpr char kRandomRotation[] = "C_INIT_RandomRotation";
constexpr char kRandomYaw[] = "C_INIT_RandomYaw";
constexpr char kRandomRotationSpeed[] = "C_INIT_RandomRotationSpeed";
constexpr char kAlphaExponent[] = "m_flAlphaRandExponent";
constexpr char kLifetimeExponent[] = "m_fLifetimeRandExponent";
// Shared by the scalar and the alpha window initializers. The rotation exponent below is likewise
// shared by rotation, yaw and rotation speed.
constexpr char kExponent[] = "m_flExponent";
constexpr char kRadiusExponent[] = "m_flRadiusRandExponent";
constexpr char kLengthExponent[] = "m_flLengthRandExponent";
constexpr char kRotationExponent[] = "m_flRotationRandExponent";
} // namespace

// The bound is PARTICLE_CUSTOM_IMPORTER_COUNT, so the constant has to change together with the
// rows. Too many rows don't compile, while too few would leave rows without a name for
// FindCustomImporter to compare.
const ParticleCustomImporterRow_t CustomImporterTable[PARTICLE_CUSTOM_IMPORTER_COUNT] = {
    {"render_animated_sprites", ImportSprites},
    {"render_sprite_trail", ImportTrails},
    {"render_rope", ImportRopes},
    {"Render models", ImportModels},
    {"render_blobs", ImportBlobs},
    {"Render Deferred Light", ImportDeferredLight},
    {"Render projected", ImportProjected},
    {"Render Status Effect", ImportStatusEffect},
    {"Alpha Random", ImportRandomExponent<kRandomAlpha, kAlphaExponent>},
    {"Lifetime Random", ImportRandomExponent<kRandomLifeTime, kLifetimeExponent>},
    {"Scalar Random", ImportRandomExponent<kRandomScalar, kExponent>},
    {"Alpha Window Threshold Random", ImportRandomExponent<kRandomAlphaWindow, kExponent>},
    {"Radius Random", ImportRandomExponent<kRandomRadius, kRadiusExponent>},
    {"Trail Length Random", ImportRandomExponent<kRandomTrailLength, kLengthExponent>},
    {"Rotation Random", ImportRandomExponent<kRandomRotation, kRotationExponent>},
    {"Rotation Yaw Random", ImportRandomExponent<kRandomYaw, kRotationExponent>},
    {"Rotation Speed Random", ImportRandomExponent<kRandomRotationSpeed, kRotationExponent>},
};

// Names are compared without regard to case and the first matching row wins. Null means that the
// operator has no importer of its own here, which is also the answer to a null name.
ParticleCustomImporter_t FindCustomImporter(const char* functionName)
{
	if (!functionName)
		return nullptr;
	for (const ParticleCustomImporterRow_t& row : CustomImporterTable)
		if (strcasecmp(row.m_pszFunctionName, functionName) == 0)
			return row.m_pImporter;
	return nullptr;
}
