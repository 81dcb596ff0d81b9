// The eye attributes of a model instance: where the eyeballs and the eye target sit in the bind pose, for the eye
// shaders.
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

#include <toolrenderutils/modellib/bonelist.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/strtools_text.h>

namespace
{
// One row per eye or target: the bone looked up by default and the attribute names its bind pose
// is stored under.
struct EyeAttributeRecord_t
{
	const char* m_pDefaultBone;
	CUtlStringToken m_Forward;
	CUtlStringToken m_Up;
	CUtlStringToken m_Position;
	CUtlStringToken m_BoneIndex;
};

// These values index both the table below and the array of bone names, so the table's rows must
// keep this order.
enum EyeRecord_t
{
	EYE_LEFT = 0,
	EYE_RIGHT = 1,
	EYE_TARGET = 2,
	EYE_RECORD_COUNT = 3,
};

constexpr EyeAttributeRecord_t s_EyeAttributes[EYE_RECORD_COUNT] = {
	{"eyeball_l", MakeStringToken("eyeball_bind_l_forward"), MakeStringToken("eyeball_bind_l_up"),
		MakeStringToken("eyeball_bind_l_pos"), MakeStringToken("eyeball_bone_l_index")},
	{"eyeball_r", MakeStringToken("eyeball_bind_r_forward"), MakeStringToken("eyeball_bind_r_up"),
		MakeStringToken("eyeball_bind_r_pos"), MakeStringToken("eyeball_bone_r_index")},
	{"eye_target", MakeStringToken("eye_target_forward"), MakeStringToken("eye_target_up"),
		MakeStringToken("eye_target_pos"), MakeStringToken("eye_target_bone_index")},
};

// The comparison returns 0 for a match, as strcmp does.
bool Matches(const char* pattern, const char* name)
{
	return Z_CompareNameWithWildcards(pattern, name) == 0;
}

// The eyes the model's "eye_data_list" names: later entries replace earlier ones; entries without a bone of the
// model are skipped.
void ReadEyeDataList(const CModel& model, CUtlString names[EYE_RECORD_COUNT])
{
	KeyValues3* list = model.FindKeyValue("eye_data_list");
	if (!list || !list->IsArray())
		return;
	for (int i = 0; i < list->GetArrayElementCount(); ++i)
	{
		KeyValues3* element = list->GetArrayElement(i);
		KeyValues3* member = element && element->IsTable() ? element->FindMemberNoHint("bonename") : nullptr;
		// The bone is looked up in its original spelling, before the name is lowered.
		if (!member || !member->IsString() || model.LookupBone(member->GetString()) < 0)
			continue;
		CUtlString lower(member->GetString());
		// Only ASCII capitals are changed: "Eye_L" becomes "eye_l", which then matches "*_l" and
		// names the left eye.
		for (char* c = lower.GetForModify(); c && *c; ++c)
			*c = *c >= 'A' && *c <= 'Z' ? char(*c + 32) : *c;
		// A name with neither ending is ignored, and the eye target's bone cannot be replaced from
		// the list.
		if (Matches("*_left", lower.Get()) || Matches("*_l", lower.Get()))
			names[EYE_LEFT] = lower;
		else if (Matches("*_right", lower.Get()) || Matches("*_r", lower.Get()))
			names[EYE_RIGHT] = lower;
	}
}
} // namespace

// Returns early without a model or bones, leaving the attributes set earlier as they are.
void CBaseToolsModelInstance::SetupEyeAttributes()
{
	const CModel* model = GetModel();
	if (!model || model->GetBoneCount() <= 0)
		return;
	CBoneList bones;
	bones.CopyFromModel(*model);
	CUtlString names[EYE_RECORD_COUNT];
	// The defaults go in first, so an eye the list does not mention keeps its standard bone.
	for (int r = 0; r < EYE_RECORD_COUNT; ++r)
		names[r] = s_EyeAttributes[r].m_pDefaultBone;
	ReadEyeDataList(*model, names);

	const CRenderMesh* firstMesh = model->GetEntry(0);
	for (int r = 0; r < EYE_RECORD_COUNT; ++r)
	{
		const EyeAttributeRecord_t& record = s_EyeAttributes[r];
		// A missing bone skips only its own record; the others are still written.
		const int32 bone = bones.FindBone(names[r].Get(), false);
		if (bone < 0)
			continue;
		const PoseTransform_t bind = bones.GetModelSpaceTransform(bone);
		// Forward is the bone's local x axis and up its z axis, turned into model space; an
		// unrotated bone gives (1, 0, 0) and (0, 0, 1). The bind scale is left out, so both keep
		// unit length.
		const Vector forward = QuaternionRotate(bind.m_orientation, Vector(1.0f, 0.0f, 0.0f));
		const Vector up = QuaternionRotate(bind.m_orientation, Vector(0.0f, 0.0f, 1.0f));
		const Vector& position = bind.m_vPosition;
		m_RenderParameters.Vectors().Set(record.m_Forward.GetHashCode(),
			RenderVectorValue_t::FromFloats(forward.x, forward.y, forward.z, 0.0f));
		m_RenderParameters.Vectors().Set(record.m_Up.GetHashCode(), RenderVectorValue_t::FromFloats(up.x, up.y, up.z, 0.0f));
		m_RenderParameters.Vectors().Set(record.m_Position.GetHashCode(),
			RenderVectorValue_t::FromFloats(position.x, position.y, position.z, 0.0f));
		if (firstMesh)
		{
			// The index counts within the first mesh's own skeleton and may differ from the
			// model's bone number: a bone that is 12th in the model can be 3rd in the mesh. If the
			// mesh lacks the bone, the index is not written, though the vectors are.
			const int index = firstMesh->m_Skeleton.m_NameTokens.Find(CUtlStringToken(bones.m_Bones[bone].m_Name.Get()));
			if (index >= 0)
				m_RenderParameters.Ints().Set(record.m_BoneIndex.GetHashCode(), int32(index));
		}
	}
}
