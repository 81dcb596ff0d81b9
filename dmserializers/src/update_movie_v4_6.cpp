// Movie-object steps 4 to 6: each animation set of a film clip gets a group of its own, lights take their placement
// from their transform element, and transform controls get their own element type.
#include "updatehelpers.h"
#include "updatesteps.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>

namespace
{
// Updates one element per call in three independent steps, each of which passes over types it does
// not handle and returns true in every case. Step 4 checks a clip's set list before
// GroupAnimationSets wraps the sets. Step 5 strips the layout attributes from grain clips and
// sends lights to MoveLightIntoTransform, which folds their placement into the transform and
// rebases the channels that animate it. Step 6 retypes the controls flagged as transforms but
// keeps the flag, which UpdateV10_ControlAttributeCleanup removes from controls without a combo
// attribute.
const CDmInternedName s_DmePresetGroup("DmePresetGroup");
const CDmInternedName s_DmeFilmClip("DmeFilmClip");
const CDmInternedName s_DmeHSLGrainFXClip("DmeHSLGrainFXClip");
const CDmInternedName s_DmeAnimationSet("DmeAnimationSet");
const CDmInternedName s_LightTypes[] = {
	CDmInternedName("DmeDirectionalLight"),
	CDmInternedName("DmePointLight"),
	CDmInternedName("DmeSpotLight"),
	CDmInternedName("DmeProjectedLight"),
};

// No rotation, in x, y, z, w order: the fallback for a missing orientation, and the neutral
// rotation when position keys are rebased.
const QuaternionStorage kIdentity(0, 0, 0, 1);

bool IsLight(const CDmElement* pElement)
{
	for (const CDmInternedName& type : s_LightTypes)
		if (IsElementType(pElement, type))
			return true;
	return false;
}

// Rotation by q followed by a move to origin, as one matrix, so that placements can be chained by
// multiplication.
matrix3x4_t QuaternionMatrix(const QuaternionStorage& q, const Vector& origin)
{
	matrix3x4_t m;
	QuaternionOriginToMatrix(q, origin, m);
	return m;
}

// The caller must have checked that "animationSets" exists and is an element array, since it is
// read here without a test. One entry is appended for each set, in set order, with an invalid
// handle where the set or its new group is null. If the group list starts empty, index i therefore
// means the same set in both lists.
void GroupAnimationSets(CDmElement* pClip)
{
	CDmAttribute* pGroups = FindOrAddAttribute(pClip, "animationSetGroups", AT_ELEMENT_ARRAY);
	if (!pGroups || pGroups->GetType() != AT_ELEMENT_ARRAY)
		return;
	const CUtlVector<DmElementHandle_t> sets = pClip->FindAttribute("animationSets")->ArrayStorage<DmElementHandle_t>();
	for (int i = 0; i < sets.Count(); ++i)
	{
		CDmElement* pSet = ResolveElement(sets[i]);
		if (!pSet)
		{
			CDmElementArrayRef(pGroups).AddToTail(DMELEMENT_HANDLE_INVALID);
			continue;
		}
		CDmElement* pGroup = CreateDmElement("DmeAnimationSetGroup", pSet->GetName(), pSet->GetFileId());
		CopyPassMark(pGroup, pClip);
		CDmElementArrayRef(pGroups).AddToTail(pGroup ? pGroup->GetHandle() : DMELEMENT_HANDLE_INVALID);
		if (!pGroup)
			continue;
		FindOrAddAttribute(pGroup, "bookmarks", AT_ELEMENT_ARRAY);
		FindOrAddAttribute(pGroup, "animationSets", AT_ELEMENT_ARRAY);
		FindOrAddAttribute(pGroup, "children", AT_ELEMENT_ARRAY);
		AppendToElementArray(pGroup, "animationSets", pSet);
		const CDmAttribute* pBookmarks = pClip->FindAttribute("bookmarks");
		if (pBookmarks && pBookmarks->GetType() == AT_ELEMENT_ARRAY)
		{
			const CUtlVector<DmElementHandle_t> bookmarks = pBookmarks->ArrayStorage<DmElementHandle_t>();
			for (int b = 0; b < bookmarks.Count(); ++b)
				AppendToElementArray(pGroup, "bookmarks", ResolveElement(bookmarks[b]));
		}
		pSet->RemoveAttribute("bookmarks");
	}
	// Dropped only after the loop: from here on the clip reaches its sets through the groups.
	pClip->RemoveAttribute("animationSets");
}

void MoveLightIntoTransform(CDmElement* pLight)
{
	const Vector position = ReadVector3(pLight, "position");
	const Vector direction = ReadVector3(pLight, "direction");
	// A direction other than zero wins over the stored orientation. The zero vector points nowhere
	// and gives no usable angles, so in that case the orientation is taken instead.
	const QuaternionStorage rotation = direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f
										   ? AnglesToQuaternion(VectorToAngles(direction))
										   : ReadQuaternion(pLight, "orientation", kIdentity);
	CDmElement* pTransform = ReadElement(pLight, "transform");
	if (!pTransform)
	{
		pTransform = CreateDmElement("DmeTransform", "transform", pLight->GetFileId());
		CopyPassMark(pTransform, pLight);
		pLight->SetValue("transform", pTransform ? pTransform->GetHandle() : DMELEMENT_HANDLE_INVALID);
	}
	if (pTransform)
	{
		// W is the transform's placement before this step changes it; the channels use the same W.
		const matrix3x4_t world = QuaternionMatrix(ReadQuaternion(pTransform, "orientation", kIdentity),
			ReadVector3(pTransform, "position"));
		matrix3x4_t placed;
		// The transform's matrix stands on the left, so the light's placement is taken as lying in
		// the transform's space. With a transform at (10, 0, 0) turned 90 degrees about z and a
		// light at (1, 0, 0), the light ends up at (10, 1, 0).
		ConcatMatrices3x4(world, QuaternionMatrix(rotation, position), placed);
		QuaternionStorage placedRotation;
		Matrix3x4ToQuaternionStore(placed, placedRotation);
		pTransform->SetValue("position", placed.GetOrigin());
		pTransform->SetValue("orientation", placedRotation);

		if (CDmElement* pChannel = FindReferringChannel(pLight, "position", CHANNEL_TO))
			if (CDmElement* pLayer = GetSingleLogLayer(pChannel))
			{
				CDmArrayRef<Vector> values(pLayer, "values");
				for (int i = 0; i < values.Count(); ++i)
				{
					matrix3x4_t m;
					// A position key is a point: only the origin of the product is kept, and the
					// right-hand rotation has no influence on it.
					ConcatMatrices3x4(world, QuaternionMatrix(kIdentity, values[i]), m);
					values.Set(i, m.GetOrigin());
				}
				// The channel was found by the attribute name "position", which the transform uses
				// too, so only the target element has to change.
				pChannel->SetValue("toElement", pTransform->GetHandle());
			}
		if (CDmElement* pChannel = FindReferringChannel(pLight, "orientation", CHANNEL_TO))
			if (CDmElement* pLayer = GetSingleLogLayer(pChannel))
			{
				CDmArrayRef<QuaternionStorage> values(pLayer, "values");
				for (int i = 0; i < values.Count(); ++i)
				{
					matrix3x4_t m;
					// Only the rotation of the product is kept, so a zero origin is enough here.
					ConcatMatrices3x4(world, QuaternionMatrix(values[i], Vector(0, 0, 0)), m);
					QuaternionStorage q;
					Matrix3x4ToQuaternionStore(m, q);
					values.Set(i, q);
				}
				pChannel->SetValue("toElement", pTransform->GetHandle());
			}
	}
	// Removed last, because the reads and channel lookups above go by these names.
	pLight->RemoveAttribute("position");
	pLight->RemoveAttribute("direction");
	pLight->RemoveAttribute("orientation");
}
} // namespace

bool UpdateV4_AnimationSetGroups(CDmElement* pElement)
{
	if (IsElementType(pElement, s_DmePresetGroup))
	{
		if (CDmElement* pRemap = ReadElement(pElement, "presetRemap"))
			g_pDataModel->DestroyElement(pRemap->GetHandle());
		pElement->RemoveAttribute("presetRemap");
	}
	else if (IsElementType(pElement, s_DmeFilmClip))
	{
		const CDmAttribute* pSets = pElement->FindAttribute("animationSets");
		if (pSets && pSets->GetType() == AT_ELEMENT_ARRAY)
			GroupAnimationSets(pElement);
	}
	return true;
}

bool UpdateV5_LightTransforms(CDmElement* pElement)
{
	if (IsElementType(pElement, s_DmeHSLGrainFXClip))
	{
		for (const char* name : {"scale", "left", "top", "width", "height"})
			pElement->RemoveAttribute(name);
	}
	else if (IsLight(pElement))
		MoveLightIntoTransform(pElement);
	return true;
}

bool UpdateV6_TransformControlType(CDmElement* pElement)
{
	if (!IsElementType(pElement, s_DmeAnimationSet))
		return true;
	const CDmAttribute* pControls = pElement->FindAttribute("controls");
	if (!pControls || pControls->GetType() != AT_ELEMENT_ARRAY)
		return true;
	const CUtlVector<DmElementHandle_t> controls = pControls->ArrayStorage<DmElementHandle_t>();
	for (int i = 0; i < controls.Count(); ++i)
	{
		CDmElement* pControl = ResolveElement(controls[i]);
		// The flag must both exist and read true; a control that fails either test keeps its type
		// and attributes.
		if (!pControl || !pControl->FindAttribute("transform") || !ReadBool(pControl, "transform"))
			continue;
		for (const char* name : {"valueTransform", "valueDeltaRotation", "valuePivot", "pivotOffset", "refOrientation"})
			pControl->RemoveAttribute(name);
		pControl->SetType("DmeTransformControl");
	}
	return true;
}
