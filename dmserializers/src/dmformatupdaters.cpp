#include <dmserializers/dmformatupdaters.h>

#include "mapupdate.h"
#include "updatesteps.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <plinth0/logging.h>

#include <algorithm>
#include <vector>

namespace
{
// One element of the walk: where its attribute walk stands, and the child whose walk it waits for.
struct WalkFrame_t
{
	DmElementHandle_t m_hElement;
	CDmElement* m_pElement; // resolved anew only after a child's walk, which may destroy anything
	CDmAttribute* m_pAttr;  // the attribute being walked; looked for anew after each child's walk
	CDmAttribute* m_pNext;  // the attribute after it when the child's walk began: where to go on if it goes away
	int m_nIndex;           // element_array: the last entry taken; element: 0 once its value was taken
	bool m_bChildWalked;    // a child's walk ran since the attribute was read: read it anew
};

bool HasAttribute(const CDmElement* pElement, const CDmAttribute* pAttr)
{
	for (const CDmAttribute* p = pElement->FirstAttribute(); p; p = p->NextAttribute())
		if (p == pAttr)
			return true;
	return false;
}

// Marks the element, runs the step and, when the element survives it, opens its frame.
bool EnterElement(DmElementStepFn_t step, CDmElement* pElement, bool bPass, std::vector<WalkFrame_t>& stack)
{
	const DmElementHandle_t h = pElement->GetHandle();
	pElement->SetFlag(0, bPass);
	if (!step(pElement))
		return false;
	// A step may destroy the element it was handed: nothing below a destroyed element is walked.
	if (CDmElement* pAfter = g_pDataModel->GetElement(h))
	{
		CDmAttribute* pFirst = pAfter->FirstAttribute();
		if (pFirst)
			__builtin_prefetch(pFirst->NextAttribute());
		stack.push_back(WalkFrame_t{h, pAfter, pFirst, nullptr, -1, false});
	}
	return true;
}

// The walk from an element that has not been handed to the step yet.
bool WalkElementTree(DmElementStepFn_t step, CDmElement* pStart, bool bPass)
{
	// The order of the recursive walk with an explicit stack, since the graph's depth comes from the file: an
	// element is handed to the step before its children; its attributes are taken newest first, each read anew
	// after the previous child's walk (a step may have changed it), array entries by index while below the current
	// count. The child's handle is not written back where it was read: that write could only undo what a step
	// changed there meanwhile (a channel retargeted while the walk went through it).
	std::vector<WalkFrame_t> stack;
	if (!EnterElement(step, pStart, bPass, stack))
		return false;
	while (!stack.empty())
	{
		WalkFrame_t& frame = stack.back();
		if (frame.m_bChildWalked)
		{
			frame.m_bChildWalked = false;
			frame.m_pElement = g_pDataModel->GetElement(frame.m_hElement);
			if (!frame.m_pElement)
			{
				stack.pop_back();
				continue;
			}
			// The attribute may have been removed meanwhile (a rename keeps it): then the walk goes on with the one
			// that followed it, which is older. New attributes go to the head of the list, so nothing older than
			// the removed one can have come in. Should that one be gone too, the list is taken again from its
			// head: the children walked already carry this pass's mark, so no element reaches the step twice.
			if (!HasAttribute(frame.m_pElement, frame.m_pAttr))
			{
				const bool bNextStays = frame.m_pNext && HasAttribute(frame.m_pElement, frame.m_pNext);
				frame.m_pAttr = bNextStays || !frame.m_pNext ? frame.m_pNext : frame.m_pElement->FirstAttribute();
				frame.m_nIndex = -1;
			}
		}
		CDmAttribute* pAttr = frame.m_pAttr;
		if (!pAttr)
		{
			stack.pop_back();
			continue;
		}
		DmElementHandle_t hChild = DMELEMENT_HANDLE_INVALID;
		bool bTaken = false;
		const int type = pAttr->GetType();
		if (type == AT_ELEMENT && frame.m_nIndex < 0)
		{
			hChild = *static_cast<const DmElementHandle_t*>(pAttr->GetValueStorage());
			frame.m_nIndex = 0;
			bTaken = true;
		}
		else if (type == AT_ELEMENT_ARRAY)
		{
			const CUtlVector<DmElementHandle_t>& arr = pAttr->ArrayStorage<DmElementHandle_t>();
			if (frame.m_nIndex + 1 < arr.Count())
			{
				hChild = arr[++frame.m_nIndex];
				bTaken = true;
				// The walk is bound by memory: start fetching the next entry's element while this one is walked.
				if (frame.m_nIndex + 1 < arr.Count())
					if (const CDmElement* pNext = g_pDataModel->GetElement(arr[frame.m_nIndex + 1]))
						__builtin_prefetch(pNext);
			}
		}
		if (!bTaken)
		{
			frame.m_pAttr = pAttr->NextAttribute();
			frame.m_nIndex = -1;
			if (frame.m_pAttr)
				__builtin_prefetch(frame.m_pAttr->NextAttribute());
			continue;
		}
		// Every element of the data model is a CDmElement, so a handle that resolves is an element to walk.
		CDmElement* pChild = g_pDataModel->GetElement(hChild);
		if (!pChild || pChild->IsFlagSet(0) == bPass)
			continue; // already handed to this step: its walk would end at once and change nothing
		frame.m_bChildWalked = true;
		frame.m_pNext = pAttr->NextAttribute();
		if (!EnterElement(step, pChild, bPass, stack)) // may grow the stack: frame is not used after this
			return false;
	}
	return true;
}
} // namespace

bool ApplyStepToElementTree(DmElementStepFn_t step, CDmElement** ppElement, bool bPass)
{
	CDmElement* pStart = ppElement ? *ppElement : nullptr;
	if (!pStart || pStart->IsFlagSet(0) == bPass)
		return true;
	const DmElementHandle_t hStart = pStart->GetHandle();
	const bool ok = WalkElementTree(step, pStart, bPass);
	// A step may destroy the element the walk began at (a damaged file's root can be of a type a step removes):
	// the reference then holds no element rather than a destroyed one.
	*ppElement = g_pDataModel->GetElement(hStart);
	return ok;
}

bool CDmFormatUpdater::Update(CDmElement** ppRoot, int sourceVersion)
{
	m_nFailedStep = 0;
	if (!ppRoot || !*ppRoot || sourceVersion > m_nVersion)
		return false;
	int index = std::max(sourceVersion - 1, 0);
	if (index >= m_nStepCount)
		return true;
	if (!m_pSteps)
	{
		// The steps of this format are not part of this program yet: an older graph cannot be brought forward.
		Warning("Update: no update steps for format '%s' version %d (current %d)\n", m_pName, sourceVersion,
			m_nVersion);
		return false;
	}
	bool bPass = true;
	for (; m_pSteps[index]; ++index, bPass = !bPass)
		// A step that destroyed the root leaves no graph to bring forward: the update fails there.
		if (!m_pSteps[index](ppRoot, bPass) || !*ppRoot)
		{
			m_nFailedStep = index + 1;
			return false;
		}
	return true;
}

namespace
{
// One thunk per element step: the walk from the root with that step.
template <DmElementStepFn_t Step>
bool ElementStep(CDmElement** ppRoot, bool bPass)
{
	return ApplyStepToElementTree(Step, ppRoot, bPass);
}

const DmUpdateStepFn_t s_MovieObjectSteps[] = {
	ElementStep<UpdateV1_TimeAttributes>,
	ElementStep<UpdateV2_SelectionGroups>,
	ElementStep<UpdateV3_StereoControls>,
	ElementStep<UpdateV4_AnimationSetGroups>,
	ElementStep<UpdateV5_LightTransforms>,
	ElementStep<UpdateV6_TransformControlType>,
	ElementStep<UpdateV7_ModelJointList>,
	ElementStep<UpdateV8_ControlGroups>,
	ElementStep<UpdateV9_MultiLevelControls>,
	ElementStep<UpdateV10_ControlAttributeCleanup>,
	ElementStep<UpdateV11_DisplaySetsToAnimationSets>,
	ElementStep<UpdateV12_BookmarkSets>,
	ElementStep<UpdateV13_FlattenAnimationSetGroups>,
	ElementStep<UpdateV14_ConstraintBackReferences>,
	ElementStep<UpdateV15_VertexStreamNames>,
	ElementStep<UpdateV16_TransformControlPairs>,
	ElementStep<UpdateV17_ProceduralPresets>,
	ElementStep<UpdateV18_RemoveDisplaySets>,
	ElementStep<UpdateV19_ChannelsClipSkeleton>,
	ElementStep<UpdateV20_AnimationInfo>,
	ElementStep<UpdateV21_ModelAxisSystem>,
	nullptr,
};

// The session differs from the movie objects at steps 15, 19, 20 and 21.
const DmUpdateStepFn_t s_SessionSteps[] = {
	ElementStep<UpdateV1_TimeAttributes>,
	ElementStep<UpdateV2_SelectionGroups>,
	ElementStep<UpdateV3_StereoControls>,
	ElementStep<UpdateV4_AnimationSetGroups>,
	ElementStep<UpdateV5_LightTransforms>,
	ElementStep<UpdateV6_TransformControlType>,
	ElementStep<UpdateV7_ModelJointList>,
	ElementStep<UpdateV8_ControlGroups>,
	ElementStep<UpdateV9_MultiLevelControls>,
	ElementStep<UpdateV10_ControlAttributeCleanup>,
	ElementStep<UpdateV11_DisplaySetsToAnimationSets>,
	ElementStep<UpdateV12_BookmarkSets>,
	ElementStep<UpdateV13_FlattenAnimationSetGroups>,
	ElementStep<UpdateV14_ConstraintBackReferences>,
	ElementStep<UpdateSessionV15_SessionSettings>,
	ElementStep<UpdateV16_TransformControlPairs>,
	ElementStep<UpdateV17_ProceduralPresets>,
	ElementStep<UpdateV18_RemoveDisplaySets>,
	ElementStep<UpdateSessionV19_GameParticleSystems>,
	ElementStep<UpdateSessionV20_LightHueSaturation>,
	ElementStep<UpdateSessionV21_SnapshotExtension>,
	nullptr,
};

// The model differs from the movie objects at step 21.
const DmUpdateStepFn_t s_ModelSteps[] = {
	ElementStep<UpdateV1_TimeAttributes>,
	ElementStep<UpdateV2_SelectionGroups>,
	ElementStep<UpdateV3_StereoControls>,
	ElementStep<UpdateV4_AnimationSetGroups>,
	ElementStep<UpdateV5_LightTransforms>,
	ElementStep<UpdateV6_TransformControlType>,
	ElementStep<UpdateV7_ModelJointList>,
	ElementStep<UpdateV8_ControlGroups>,
	ElementStep<UpdateV9_MultiLevelControls>,
	ElementStep<UpdateV10_ControlAttributeCleanup>,
	ElementStep<UpdateV11_DisplaySetsToAnimationSets>,
	ElementStep<UpdateV12_BookmarkSets>,
	ElementStep<UpdateV13_FlattenAnimationSetGroups>,
	ElementStep<UpdateV14_ConstraintBackReferences>,
	ElementStep<UpdateV15_VertexStreamNames>,
	ElementStep<UpdateV16_TransformControlPairs>,
	ElementStep<UpdateV17_ProceduralPresets>,
	ElementStep<UpdateV18_RemoveDisplaySets>,
	ElementStep<UpdateV19_ChannelsClipSkeleton>,
	ElementStep<UpdateV20_AnimationInfo>,
	ElementStep<UpdateModelV21_AxisSystemAndExportTags>,
	nullptr,
};

const DmUpdateStepFn_t s_PresetSteps[] = {
	ElementStep<UpdateV3_StereoControls>,
	ElementStep<UpdateV4_AnimationSetGroups>,
	ElementStep<UpdateV9_MultiLevelControls>,
	nullptr,
};

const DmUpdateStepFn_t s_ParticleSteps[] = {
	ElementStep<UpdatePcfV1_OperatorNames>,
	nullptr,
};

// A table's step count: its entries before the closing null.
#define STEPS(table) table, int(sizeof(table) / sizeof(table[0])) - 1

// Formats without steps (version 1) and formats whose step tables are not written yet carry a null table and
// their step count.
#define FORMAT(name, desc, ext, version, encoding) \
	CDmFormatUpdater(name, desc, ext, version, encoding, nullptr, (version) - 1)
#define FORMAT_STEPS(name, desc, ext, version, encoding, table) \
	CDmFormatUpdater(name, desc, ext, version, encoding, STEPS(table))
CDmFormatUpdater s_Formats[] = {
	FORMAT_STEPS("dmx", "Generic DMX", "dmx", 22, "binary", s_MovieObjectSteps),
	FORMAT_STEPS("movieobjects", "Generic MovieObjects", "dmx", 22, "binary", s_MovieObjectSteps),
	FORMAT_STEPS("krt", "Generic KRT", "dmx", 22, "binary", s_MovieObjectSteps),
	FORMAT_STEPS("krt_settings", "KRT Settings", "dmx", 22, "keyvalues2", s_MovieObjectSteps),
	FORMAT_STEPS("krt_session", "KRT Session", "dmx", 22, "binary", s_SessionSteps),
	FORMAT_STEPS("krt_trackgroup", "KRT TrackGroup", "dmx", 22, "binary", s_MovieObjectSteps),
	FORMAT_STEPS("pcf", "Particle Configuration File", "pcf", 2, "binary", s_ParticleSteps),
	FORMAT("gui", "Compiled GUI file", "gui", 1, "keyvalues2"),
	FORMAT("schema", "Schema description file", "sch", 1, "keyvalues2"),
	FORMAT_STEPS("preset", "Preset File", "dmx", 4, "keyvalues2", s_PresetSteps),
	FORMAT_STEPS("facial_animation", "Facial Animation File", "dmx", 22, "binary", s_MovieObjectSteps),
	FORMAT_STEPS("model", "DMX Model", "dmx", 22, "binary", s_ModelSteps),
	FORMAT("zed", "Zgui editor file", "zed", 1, "keyvalues2"),
	FORMAT("zmks", "Make sheet file", "zmks", 1, "keyvalues2"),
	FORMAT("mp_preprocess", "DMX Model Pipeline Preprocess File", "mpp", 1, "keyvalues2"),
	FORMAT("mp_root", "DMX Model Pipeline Root Script File", "root", 1, "keyvalues2"),
	FORMAT("mp_model", "DMX Model Pipeline Model Script File", "model", 1, "keyvalues2"),
	FORMAT("mp_anim", "DMX Model Pipeline Animation Script File", "anim", 1, "keyvalues2"),
	FORMAT("mp_physics", "DMX Model Pipeline Physics Script File", "physics", 1, "keyvalues2"),
	FORMAT("mp_hitbox", "DMX Model Pipeline Hitbox Script File", "hitbox", 1, "keyvalues2"),
	FORMAT("mp_materialgroup", "DMX Model Pipeline Material Group Script File", "materialgroup", 1, "keyvalues2"),
	FORMAT("mp_keyvalues", "DMX Model Pipeline KeyValues Script File", "keyvalues", 1, "keyvalues2"),
	FORMAT("mp_eyes", "DMX Model Pipeline Eyes Script File", "eyes", 1, "keyvalues2"),
	FORMAT("mp_bonemask", "DMX Model Pipeline Bone Mask Script File", "bonemask", 1, "keyvalues2"),
	FORMAT("ztex", "Texture Configuration File", "ztex", 1, "keyvalues2"),
	FORMAT("world", "World Files", "zwrld", 1, "binary"),
	FORMAT("worldnode", "World Node Files", "zwnod", 1, "binary"),
	FORMAT("virtualvolumetexture", "Virual volume texture file", "zvtx", 1, "binary"),
	CDmFormatUpdater("zmap", "Zorfin Map File", "zmap", 40, "binary", g_ZmapUpdateSteps, ZMAP_UPDATE_STEP_COUNT),
	FORMAT("zanim", "Animation Configuration File", "zanim", 1, "keyvalues2"),
	FORMAT("animflags", "Animation Bone Flags", "animflags", 1, "keyvalues2_noids"),
};
#undef FORMAT_STEPS
#undef FORMAT
#undef STEPS
} // namespace

int GetDmFormatUpdaterCount()
{
	return static_cast<int>(sizeof(s_Formats) / sizeof(s_Formats[0]));
}

IDmFormatUpdater* GetDmFormatUpdater(int index)
{
	return index >= 0 && index < GetDmFormatUpdaterCount() ? &s_Formats[index] : nullptr;
}
