// A prefab moved with its contents kept in place: the placement changes, the prefab's copy of its map takes the
// opposite change (an edit of the map file, refreshed into the other copies when the prefab's scope is left), and the
// other prefabs of the same map follow so that nothing they show moves.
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

	// The other prefabs of this map in the document follow, so that what they show stays where it is once their
	// copies take the new contents.
	CUtlVector<IMapFileReference*> others;
	GetMapFileManager().GetOtherReferences(this, others);
	for (IMapFileReference* reference : others)
	{
		auto* other = dynamic_cast<CMapPrefab*>(reference);
		if (other && other->IsReferencedBy(static_cast<IMapFileReference*>(doc)))
			FollowContentsChange(other, change, angleChange);
	}

	// Only this prefab's copy is edited, inside its scope: the edit marks the map file changed with this copy the
	// freshest, and leaving the scope hands the new contents to the file's other referrers.
	const bool activatedHere = !IsActivated();
	if (activatedHere)
		doc->ActivateEditScope(this);
	if (CMapWorld* target = GetTargetWorld())
	{
		CHistory* history = GetActiveHistory();
		history->BeginNamedChange(target, "Transform Contents");
		history->MarkModified(target, 1);
		TransformChildren(target, contentsChange);
	}
	if (activatedHere)
		doc->DeactivateEditScope();
}
