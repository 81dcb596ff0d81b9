// The transform element: position, orientation and the optional scale attributes, as a matrix and back.
#include <movieobjects/dmetransform.h>

#include <movieobjects/dmedag.h>

#include "dmereferrers.h"

#include <datamodel/dmelementfactory.h>
#include <datamodel/dmvar.h>

#include <algorithm>
#include <cmath>

// Stores a position and an orientation as attributes, turns them into a matrix and takes a matrix
// apart again. Scale is optional and lives in separate attributes, either vscale for three axes or
// scale for one factor. Changes are passed on to the elements that refer to the transform, and a
// lookup finds the dag that holds it.
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeTransform, CDmeTransform, CDmElement, 1)
DEFINE_DME_ELEMENT_CLASS(CDmeTransform)

void CDmeTransform::OnConstruction()
{
	m_pPosition = AddMemberAttribute(this, "position", AT_VECTOR3, &m_Position, FATTRIB_HAS_CALLBACK);
	m_pOrientation = AddMemberAttribute(this, "orientation", AT_QUATERNION, &m_Orientation, FATTRIB_HAS_CALLBACK);
}

void CDmeTransform::OnAttributeChanged(CDmAttribute* pAttribute)
{
	// A referrer may change this transform while it handles the notice. The flag ends that nested
	// call at once, which would otherwise start another round of notices.
	if (m_bNotifying)
		return;
	m_bNotifying = true;
	InvokeAttributeChangedOnReferrers(GetHandle(), pAttribute);
	m_bNotifying = false;
}

void CDmeTransform::SetPosition(const Vector& position)
{
	// Writing through the attribute, not the member, lets the change callback run.
	if (m_pPosition)
		m_pPosition->SetValue(position);
}

void CDmeTransform::SetOrientation(const Quaternion& orientation)
{
	if (m_pOrientation)
		m_pOrientation->SetValue(orientation);
}

void CDmeTransform::GetTransform(matrix3x4_t& out) const
{
	// A vscale of the right type takes precedence over scale; one of another type is passed over
	// and scale is tried next.
	if (const CDmAttribute* pScale3 = FindAttribute("vscale"); pScale3 && pScale3->GetType() == AT_VECTOR3)
	{
		QuaternionOriginScale3ToMatrix(m_Orientation, m_Position, pScale3->GetValue<Vector>(), out);
		return;
	}
	const CDmAttribute* pScale = FindAttribute("scale");
	if (!pScale || pScale->GetType() != AT_FLOAT || pScale->GetValue<float>() == 1.0f)
		QuaternionOriginToMatrix(m_Orientation, m_Position, out);
	else
		QuaternionOriginScaleToMatrix(m_Orientation, m_Position, pScale->GetValue<float>(), out);
}

void CDmeTransform::SetTransform(const matrix3x4_t& matrix)
{
	matrix3x4_t unit;
	// The scale is split off first, because a quaternion can hold just the rotation.
	const Vector scale = SplitMatrixScale(matrix, unit);
	Quaternion rotation;
	Matrix3x4ToQuaternionStore(unit, rotation);
	SetOrientation(rotation);
	SetPosition(matrix.GetOrigin());

	const float largest = std::max({scale.x, scale.y, scale.z});
	const float smallest = std::min({scale.x, scale.y, scale.z});
	// A scale of (1, 1, 2) differs by 1 between axes and is stored as vscale. (2, 2, 2) is uniform
	// and is stored as scale 2, and (1.0005, 1.0005, 1.0005) writes neither.
	if (largest - smallest > 0.0001f)
		SetValue("vscale", scale);
	else if (std::fabs(largest - 1.0f) > 0.001f)
		SetValue("scale", largest);
}

CDmeDag* FindDagForTransform(CDmeTransform* pTransform)
{
	if (!pTransform)
		return nullptr;
	CDmeDag* pFound = nullptr;
	const CUtlSymbolLarge transformName = g_pDataModel->FindSymbol("transform");
	ForEachReferrer(pTransform, [&](CDmAttribute* pRef) {
		CDmeDag* pDag = dynamic_cast<CDmeDag*>(pRef->GetOwner());
		// The dag must hold the transform through its transform attribute and be in the same file;
		// other references do not count.
		if (pDag && pRef->GetNameSymbol() == transformName && pDag->GetFileId() == pTransform->GetFileId())
			pFound = pDag;
		return pFound == nullptr;
	});
	return pFound;
}
