// A prefab moved with its contents kept in place: the placement changes, the shared target map's contents take the
// opposite change (an edit of the map file), and the other prefabs of the same map follow so that nothing they show
// moves.
#include <mapdoclib/instances/mapprefab.h>

#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>

#include <cmath>

namespace
{
bool SameRotation(const matrix3x4_t& a, const matrix3x4_t& b)
{
	for (int row = 0; row < 3; ++row)
	{
		for (int column = 0; column < 3; ++column)
		{
			if (std::fabs(a[row][column] - b[row][column]) > 1e-5f)
				return false;
		}
	}
	return true;
}

// Another prefab Q of the map shows content c at Q c; the map's contents become P_new^-1 P_old c, so Q takes
// Q P_old^-1 P_new. Its angles stay the sum of its angles and the angle change whenever that sum is the rotation (as
// for turns about one axis), so their form is kept.
void FollowContentsChange(CMapPrefab* other, const matrix3x4_t& change, const QAngle& angleChange)
{
	matrix3x4_t placement, moved;
	AnglesAndOriginToMatrix(other->GetAnglesValue(), other->GetOriginValue(), placement);
	ConcatMatrices3x4(placement, change, moved);
	QAngle angles = other->GetAnglesValue();
	angles.x += angleChange.x;
	angles.y += angleChange.y;
	angles.z += angleChange.z;
	matrix3x4_t summed;
	AnglesToMatrix(angles, summed);
	if (!SameRotation(summed, moved))
		angles = MatrixToAngles(moved);
	GetActiveHistory()->MarkModified(other, 0);
	other->SetOrigin(moved.GetOrigin());
	other->SetAngles(angles);
}
} // namespace

void CMapPrefab::BakeTransform(const Vector& origin, const QAngle& angles, const Vector& /*scales*/)
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return;
	const Vector oldOrigin = GetOriginValue();
	const QAngle oldAngles = GetAnglesValue();
	SetOrigin(origin);
	SetAngles(angles);
	const QAngle angleChange(angles.x - oldAngles.x, angles.y - oldAngles.y, angles.z - oldAngles.z);

	// In the map's own frame the contents take P_new^-1 P_old, so that P_new shows them where P_old did.
	matrix3x4_t oldPlacement, newPlacement, inverseOld, inverseNew, change, contentsChange;
	AnglesAndOriginToMatrix(oldAngles, oldOrigin, oldPlacement);
	AnglesAndOriginToMatrix(angles, origin, newPlacement);
	InvertAffineMatrix3x4(oldPlacement, inverseOld);
	InvertAffineMatrix3x4(newPlacement, inverseNew);
	ConcatMatrices3x4(inverseOld, newPlacement, change);
	ConcatMatrices3x4(inverseNew, oldPlacement, contentsChange);

	// Every reference holds its own copy of the map: each copy takes the same change, once.
	CUtlVector<CMapWorld*> contents;
	if (CMapWorld* target = GetTargetWorld())
		contents.AddToTail(target);
	CUtlVector<IMapFileReference*> others;
	GetMapFileManager().GetOtherReferences(this, others);
	for (IMapFileReference* reference : others)
	{
		auto* other = dynamic_cast<CMapPrefab*>(reference);
		if (!other || !other->IsReferencedBy(static_cast<IMapFileReference*>(doc)))
			continue;
		FollowContentsChange(other, change, angleChange);
		CMapWorld* copy = other->GetTargetWorld();
		if (copy && contents.Find(copy) < 0)
			contents.AddToTail(copy);
	}

	// The contents are edited in the prefab's scope, as an editor would move them.
	const bool activatedHere = !IsActivated();
	if (activatedHere)
		doc->ActivateEditScope(this);
	CHistory* history = GetActiveHistory();
	if (contents.Count())
		history->BeginNamedChange(contents[0], "Transform Contents");
	for (CMapWorld* world : contents)
	{
		history->MarkModified(world, 1);
		TransformChildren(world, contentsChange);
	}
	if (activatedHere)
		doc->DeactivateEditScope();
	// The edit is one of the map file: the file counts as changed with this prefab's copy the freshest, so it is
	// saved with the moved contents and later readers of the map take them. Marked once the scope is left, as every
	// copy of this document already took the change itself.
	if (contents.Count())
		GetMapFileManager().NotifyMapFileChanged(this, true);
}
